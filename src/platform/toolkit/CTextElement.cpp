#include "platform/toolkit/CTextElement.hpp"

#include <pango/pangocairo.h>

#include "platform/toolkit/CPalette.hpp"
#include "platform/toolkit/Drawing.hpp"
#include "platform/toolkit/TextRendering.hpp"

namespace Vazarovizid {

using Zudorozid::Math::Vector2D;
using Zudorozid::Memory::CSharedPointer;

namespace {

bool validUtf8(const std::string& text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

} // namespace

CTextElement::CTextElement(const SData& data) : m_data(data) {
    m_data.text = TextRendering::displayable(data.text);
    if (!validUtf8(data.text))
        m_data.bold.clear();
    m_requestedSize = data.size;
}

CTextElement::~CTextElement() {
    if (m_layout)
        g_object_unref(m_layout);
}

CSharedPointer<CTextBuilder> CTextElement::rebuild() {
    return CTextBuilder::from(*this);
}

void CTextElement::applyData(const SData& data) {
    const std::string text = TextRendering::displayable(data.text);
    const bool contentChanged = text != m_data.text || data.fontFamily != m_data.fontFamily ||
                                !(data.fontSize == m_data.fontSize) || data.align != m_data.align;
    const CDynamicSize previousSize = m_data.size;
    const bool boldChanged = data.bold != m_data.bold;
    m_data = data;
    m_data.text = text;
    if (!validUtf8(data.text))
        m_data.bold.clear();
    // Bold takes a little more room, but only the pixels change: the box stays.
    if (boldChanged && m_layout && !contentChanged)
        applyBold();
    if (contentChanged && m_layout) {
        g_object_unref(m_layout);
        m_layout = nullptr;
    }
    m_requestedSize = data.size;
    // Only automatic sizes depend on the text; otherwise the box stays and only its pixels change.
    const bool autoSized =
        data.size.typeX() == CDynamicSize::SIZING_AUTO || data.size.typeY() == CDynamicSize::SIZING_AUTO;
    if (!(data.size == previousSize) || (autoSized && contentChanged))
        changed(true);
    else
        changed(false);
}

PangoLayout* CTextElement::pangoLayout() const {
    const float pt = m_data.fontSize.ptSize();
    // The default font may change under an element without a family of its own (a theme).
    const PangoFontDescription* font = TextRendering::font(m_data.fontFamily, pt);
    if (m_layout && (pt != m_layoutPt || font != m_layoutFont)) {
        g_object_unref(m_layout);
        m_layout = nullptr;
    }
    if (!m_layout) {
        m_layout = pango_layout_new(TextRendering::context());
        m_layoutPt = pt;
        m_layoutFont = font;
        pango_layout_set_font_description(m_layout, font);
        pango_layout_set_single_paragraph_mode(m_layout, TRUE);
        pango_layout_set_ellipsize(m_layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_alignment(m_layout, m_data.align == FONT_ALIGN_CENTER  ? PANGO_ALIGN_CENTER
                                             : m_data.align == FONT_ALIGN_RIGHT ? PANGO_ALIGN_RIGHT
                                                                                : PANGO_ALIGN_LEFT);
        // Plain text only: labels come from outside (option lists, file names).
        pango_layout_set_text(m_layout, m_data.text.c_str(), static_cast<int>(m_data.text.size()));
        applyBold();
    }
    return m_layout;
}

void CTextElement::applyBold() const {
    if (m_data.bold.empty()) {
        pango_layout_set_attributes(m_layout, nullptr);
        return;
    }
    const std::string& text = m_data.text;
    // A range never splits a character: its ends move back to the start of theirs.
    auto boundary = [&text](size_t at) {
        at = std::min(at, text.size());
        while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            --at;
        return at;
    };
    PangoAttrList* list = pango_attr_list_new();
    for (const auto& r : m_data.bold) {
        const size_t begin = boundary(r.begin), end = boundary(std::max(r.begin, r.end));
        if (begin >= end)
            continue;
        PangoAttribute* weight = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
        weight->start_index = static_cast<guint>(begin);
        weight->end_index = static_cast<guint>(end);
        pango_attr_list_insert(list, weight);
    }
    pango_layout_set_attributes(m_layout, list);
    pango_attr_list_unref(list);
}

Vector2D CTextElement::naturalContentSize(const Vector2D&) const {
    PangoLayout* layout = pangoLayout();
    pango_layout_set_width(layout, -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    return {static_cast<double>(w) / PANGO_SCALE, static_cast<double>(h) / PANGO_SCALE};
}

void CTextElement::paint(SPaintContext& ctx) {
    if (m_data.text.empty())
        return;
    const SBox content = contentBox();
    if (content.empty())
        return;
    TextRendering::updateContext(ctx.cr);
    PangoLayout* layout = pangoLayout();
    const int width = static_cast<int>(content.size.x * PANGO_SCALE);
    if (pango_layout_get_width(layout) != width)
        pango_layout_set_width(layout, width);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    const double textH = static_cast<double>(h) / PANGO_SCALE;
    Drawing::setSource(ctx.cr, m_data.color ? m_data.color() : CPalette::current()->color(CPalette::COLOR_TEXT));
    cairo_move_to(ctx.cr, content.pos.x, content.pos.y + (content.size.y - textH) / 2.0);
    pango_cairo_show_layout(ctx.cr, layout);
}

CSharedPointer<CTextBuilder> CTextBuilder::text(std::string text) {
    m_data.text = std::move(text);
    return self();
}
CSharedPointer<CTextBuilder> CTextBuilder::fontFamily(std::string family) {
    m_data.fontFamily = std::move(family);
    return self();
}
CSharedPointer<CTextBuilder> CTextBuilder::fontSize(const CFontSize& size) {
    m_data.fontSize = size;
    return self();
}
CSharedPointer<CTextBuilder> CTextBuilder::color(ColorFn fn) {
    m_data.color = std::move(fn);
    return self();
}
CSharedPointer<CTextBuilder> CTextBuilder::align(eFontAlignment align) {
    m_data.align = align;
    return self();
}
CSharedPointer<CTextBuilder> CTextBuilder::bold(std::vector<STextRange> ranges) {
    m_data.bold = std::move(ranges);
    return self();
}
CSharedPointer<CTextBuilder> CTextBuilder::size(const CDynamicSize& size) {
    m_data.size = size;
    return self();
}

} // namespace Vazarovizid
