#include "platform/toolkit/CTextboxElement.hpp"

#include <algorithm>
#include <cmath>
#include <pango/pangocairo.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/toolkit/CPalette.hpp"
#include "platform/toolkit/Drawing.hpp"
#include "platform/toolkit/TextEditing.hpp"
#include "platform/toolkit/TextRendering.hpp"

namespace Vazarovizid {

using Zudorozid::Math::Vector2D;
using Zudorozid::Memory::CSharedPointer;

namespace {
constexpr double PADDING_X = 8; // text inset from the box's left and right edges
} // namespace

CTextboxElement::CTextboxElement(const SData& data) : m_data(data) {
    // Cleaned once here, not at every frame: the placeholder is drawn and measured as shown.
    m_data.placeholder = TextRendering::displayable(data.placeholder);
    m_text = TextRendering::displayable(data.defaultText);
    m_caret = m_text.size();
    m_requestedSize = data.size;
}

CTextboxElement::~CTextboxElement() {
    if (m_layout)
        g_object_unref(m_layout);
}

CSharedPointer<CTextboxBuilder> CTextboxElement::rebuild() {
    auto b = CTextboxBuilder::from(*this);
    b->m_defaultTextSet = false;
    return b;
}

void CTextboxElement::applyData(const SData& data) {
    m_data = data;
    m_data.placeholder = TextRendering::displayable(data.placeholder);
    m_requestedSize = data.size;
    changed(true);
}

void CTextboxElement::focus(bool focus) {
    auto* h = host();
    if (!h) {
        m_focused = focus;
        return;
    }
    if (focus)
        h->setFocusedElement(this);
    else if (h->focusedElement() == this)
        h->setFocusedElement(nullptr);
}

void CTextboxElement::onFocusChanged(bool focused) {
    m_focused = focused;
    changed(false);
}

void CTextboxElement::edited() {
    changed(false);
    if (m_data.onTextEdited) {
        // Copies: the handler may rebuild this box.
        auto fn = m_data.onTextEdited;
        const std::string text = m_text;
        fn(Zudorozid::Memory::dynamicPointerCast<CTextboxElement>(shared_from_this()), text);
    }
}

void CTextboxElement::insert(std::string_view text) {
    const std::string clean = TextRendering::displayable(text);
    if (clean.empty())
        return;
    m_text.insert(m_caret, clean);
    m_caret += clean.size();
    edited();
}

bool CTextboxElement::onKey(const Input::SKeyboardKeyEvent& event) {
    if (!event.pressed)
        return false;
    const bool ctrl = event.modifiers & Input::MOD_CTRL;
    const bool shift = event.modifiers & Input::MOD_SHIFT;
    const bool alt = event.modifiers & Input::MOD_ALT;
    const size_t before = m_caret;
    auto erase = [&](size_t from, size_t to) {
        if (from >= to)
            return true;
        m_text.erase(from, to - from);
        m_caret = from;
        edited();
        return true;
    };
    auto moveTo = [&](size_t pos) {
        m_caret = pos;
        if (pos != before)
            changed(false);
        return true;
    };

    switch (event.keysym) {
        case XKB_KEY_BackSpace:
            return ctrl ? erase(TextEditing::previousWord(m_text, m_caret), m_caret)
                        : erase(TextEditing::previousCharacter(m_text, m_caret), m_caret);
        case XKB_KEY_Delete:
        case XKB_KEY_KP_Delete:
            return ctrl ? erase(m_caret, TextEditing::nextWord(m_text, m_caret))
                        : erase(m_caret, TextEditing::nextCharacter(m_text, m_caret));
        case XKB_KEY_Left:
        case XKB_KEY_KP_Left:
            return moveTo(ctrl ? TextEditing::previousWord(m_text, m_caret)
                               : TextEditing::previousCharacter(m_text, m_caret));
        case XKB_KEY_Right:
        case XKB_KEY_KP_Right:
            return moveTo(ctrl ? TextEditing::nextWord(m_text, m_caret) : TextEditing::nextCharacter(m_text, m_caret));
        case XKB_KEY_Home:
        case XKB_KEY_KP_Home: return moveTo(0);
        case XKB_KEY_End:
        case XKB_KEY_KP_End: return moveTo(m_text.size());
        case XKB_KEY_Insert:
        case XKB_KEY_KP_Insert:
            if (shift) {
                if (auto* h = host())
                    h->requestPaste(weak_from_this());
                return true;
            }
            return false;
        default: break;
    }

    if (ctrl && !alt) {
        switch (event.keysym) {
            case XKB_KEY_w:
            case XKB_KEY_W: return erase(TextEditing::previousWord(m_text, m_caret), m_caret);
            case XKB_KEY_u:
            case XKB_KEY_U: return erase(0, m_caret);
            case XKB_KEY_a:
            case XKB_KEY_A: return moveTo(0);
            case XKB_KEY_e:
            case XKB_KEY_E: return moveTo(m_text.size());
            case XKB_KEY_v:
            case XKB_KEY_V:
                if (auto* h = host())
                    h->requestPaste(weak_from_this());
                return true;
            default: return false;
        }
    }

    if (TextRendering::printable(event.utf8)) {
        insert(event.utf8);
        return true;
    }
    return false;
}

void CTextboxElement::onPaste(const std::string& text) {
    insert(text);
}

bool CTextboxElement::onButton(const Vector2D&, uint32_t, bool pressed) {
    if (pressed)
        focus(true);
    return true;
}

PangoLayout* CTextboxElement::pangoLayout(const std::string& text) const {
    const float pt = m_data.fontSize.ptSize();
    // The default font may change under the box (a theme): a new description, a new layout.
    const PangoFontDescription* font = TextRendering::font("", pt);
    if (!m_layout || pt != m_layoutPt || font != m_layoutFont) {
        if (m_layout)
            g_object_unref(m_layout);
        m_layout = pango_layout_new(TextRendering::context());
        m_layoutPt = pt;
        m_layoutFont = font;
        pango_layout_set_font_description(m_layout, font);
        pango_layout_set_single_paragraph_mode(m_layout, TRUE);
    }
    // pango keeps the layout when the text is unchanged.
    pango_layout_set_text(m_layout, text.c_str(), static_cast<int>(text.size()));
    return m_layout;
}

Vector2D CTextboxElement::naturalContentSize(const Vector2D& available) const {
    PangoLayout* layout = pangoLayout(m_text.empty() ? m_data.placeholder : m_text);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    return {std::max(available.x, static_cast<double>(w) / PANGO_SCALE + 2 * PADDING_X),
            static_cast<double>(h) / PANGO_SCALE + 8};
}

void CTextboxElement::paint(SPaintContext& ctx) {
    const auto palette = CPalette::current();
    const SBox content = contentBox();
    if (content.empty())
        return;
    cairo_t* cr = ctx.cr;
    Drawing::roundedRect(cr, content.pos.x, content.pos.y, content.size.x, content.size.y, palette->m_itemRounding);
    Drawing::setSource(cr, palette->color(CPalette::COLOR_BASE));
    cairo_fill(cr);

    TextRendering::updateContext(cr);
    const bool showPlaceholder = m_text.empty();
    PangoLayout* layout = pangoLayout(showPlaceholder ? m_data.placeholder : m_text);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    const double textH = static_cast<double>(h) / PANGO_SCALE;
    const double y = content.pos.y + (content.size.y - textH) / 2.0;
    const double innerW = std::max(0.0, content.size.x - 2 * PADDING_X);

    // Keep the caret in view: scroll the line left when it would run past the right edge.
    double caretX = 0;
    if (!showPlaceholder) {
        PangoRectangle strong;
        pango_layout_get_cursor_pos(layout, static_cast<int>(m_caret), &strong, nullptr);
        caretX = static_cast<double>(strong.x) / PANGO_SCALE;
    }
    const double shift = caretX > innerW ? caretX - innerW : 0;

    cairo_save(cr);
    cairo_rectangle(cr, content.pos.x + PADDING_X / 2, content.pos.y, content.size.x - PADDING_X, content.size.y);
    cairo_clip(cr);
    Drawing::setSource(cr, palette->color(showPlaceholder ? CPalette::COLOR_TEXT_DIM : CPalette::COLOR_TEXT));
    cairo_move_to(cr, content.pos.x + PADDING_X - shift, y);
    pango_cairo_show_layout(cr, layout);
    if (m_focused) {
        const double px = 1.0 / ctx.scale;
        const double x = std::round((content.pos.x + PADDING_X + caretX - shift) * ctx.scale) / ctx.scale;
        cairo_rectangle(cr, x, y + 1, std::max(1.0, ctx.scale) * px, textH - 2);
        Drawing::setSource(cr, palette->color(CPalette::COLOR_TEXT));
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

CSharedPointer<CTextboxBuilder> CTextboxBuilder::placeholder(std::string text) {
    m_data.placeholder = std::move(text);
    return self();
}
CSharedPointer<CTextboxBuilder> CTextboxBuilder::onTextEdited(TextEditedFn fn) {
    m_data.onTextEdited = std::move(fn);
    return self();
}
CSharedPointer<CTextboxBuilder> CTextboxBuilder::defaultText(std::string text) {
    m_data.defaultText = std::move(text);
    m_defaultTextSet = true;
    return self();
}
CSharedPointer<CTextboxBuilder> CTextboxBuilder::multiline(bool multiline) {
    m_data.multiline = multiline;
    return self();
}
CSharedPointer<CTextboxBuilder> CTextboxBuilder::fontSize(const CFontSize& size) {
    m_data.fontSize = size;
    return self();
}
CSharedPointer<CTextboxBuilder> CTextboxBuilder::size(const CDynamicSize& size) {
    m_data.size = size;
    return self();
}
CSharedPointer<CTextboxElement> CTextboxBuilder::commence() {
    auto target = m_target.lock();
    auto box = CElementBuilder::commence();
    if (target && m_defaultTextSet) {
        // A programmatic change: replaces the text without firing onTextEdited.
        box->setTextSilently(m_data.defaultText);
    }
    m_defaultTextSet = false;
    return box;
}

} // namespace Vazarovizid

namespace Vazarovizid {

void CTextboxElement::setTextSilently(std::string_view text) {
    m_text = TextRendering::displayable(text);
    m_caret = m_text.size();
    changed(false);
}

} // namespace Vazarovizid
