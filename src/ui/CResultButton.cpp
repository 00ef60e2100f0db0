#include "ui/CResultButton.hpp"

#include <algorithm>
#include <linux/input-event-codes.h>

#include "platform/toolkit/CFontSize.hpp"
#include "ui/RowLabel.hpp"

using namespace Vazarovizid;
using Zudorozid::Math::Vector2D;
using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::makeShared;

namespace {

constexpr float ICON_FRACTION = 0.7F;

// The row's rectangle, which also takes the left button for the row (presses on the icon or
// the label bubble up to it). Hovering is ignored on purpose: only keys and clicks select.
class CRowBackground : public CRectangleElement {
public:
    CRowBackground(const SData& data, std::function<void()> onClick)
        : CRectangleElement(data), m_onClick(std::move(onClick)) {}

    bool onButton(const Vector2D& /*pos*/, uint32_t button, bool pressed) override {
        if (button != BTN_LEFT || !m_onClick)
            return false;
        if (pressed)
            m_onClick();
        return true;
    }

private:
    std::function<void()> m_onClick;
};

float referencePt() {
    return CFontSize(CFontSize::FONT_SIZE_REFERENCE, 1.F).ptSize();
}

// The marks within the part of the label the row lays out (`kept` bytes).
std::vector<STextRange> boldRanges(const std::vector<SMarkedRange>& marks, size_t kept) {
    std::vector<STextRange> out;
    out.reserve(marks.size());
    for (const auto& m : marks)
        if (m.begin < kept)
            out.push_back({m.begin, std::min<size_t>(m.end, kept)});
    return out;
}

} // namespace

CResultButton::CResultButton(Zudorozid::Memory::CWeakPointer<IBackend> backend, std::function<void()> onClick,
                             CSharedPointer<const STheme> theme)
    : m_backend(std::move(backend)), m_theme(theme ? std::move(theme) : makeShared<const STheme>()),
      m_rounding(palette()->m_itemRounding), m_pt(referencePt()) {
    CRectangleElement::SData bg;
    bg.color = highlightColor();
    bg.rounding = m_rounding;
    bg.size = CDynamicSize(CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_ABSOLUTE, {1.0, heightFor(m_pt)});
    m_background = makeShared<CRowBackground>(bg, std::move(onClick));

    m_rowLayout = CRowLayoutBuilder::begin()
                      ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, {1.0, 1.0}})
                      ->gap(4)
                      ->commence();
    m_rowLayout->setMargin(4.F);

    const double iconSide = static_cast<double>(ICON_FRACTION * heightFor(m_pt));
    m_iconImage = CImageBuilder::begin()
                      ->size({CDynamicSize::SIZING_ABSOLUTE, CDynamicSize::SIZING_ABSOLUTE, {iconSide, iconSide}})
                      ->commence();
    m_iconSpacer = CNullBuilder::begin()
                       ->size({CDynamicSize::SIZING_ABSOLUTE, CDynamicSize::SIZING_ABSOLUTE, {iconSide, iconSide}})
                       ->commence();
    for (IElement* e : {static_cast<IElement*>(m_iconImage.get()), static_cast<IElement*>(m_iconSpacer.get())}) {
        e->setPositionMode(IElement::POSITION_MODE_AUTO);
        e->setPositionFlag(IElement::POSITION_FLAG_VCENTER, true);
    }

    m_labelText = CTextBuilder::begin()
                      ->text(m_shownLabel)
                      ->align(FONT_ALIGN_LEFT)
                      ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, {1.0, 1.0}})
                      ->commence();
    m_labelText->setPositionMode(IElement::POSITION_MODE_AUTO);
    m_labelText->setPositionFlag(IElement::POSITION_FLAG_LEFT, true);
    m_labelText->setPositionFlag(IElement::POSITION_FLAG_VCENTER, true);

    m_background->addChild(m_rowLayout);
    m_rowLayout->addChild(m_labelText);
}

CSharedPointer<CPalette> CResultButton::palette() const {
    return IBackend::paletteOf(m_backend);
}

ColorFn CResultButton::highlightColor() const {
    // Read at draw time, so the tint follows both the theme and the row's state.
    return [this] { return m_active ? m_theme->selection : m_theme->selection.withAlpha(0.0); };
}

void CResultButton::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    m_background->rebuild()->color(highlightColor())->commence();
}

void CResultButton::setResult(const std::string& label, const std::string& icon,
                              const std::optional<std::string>& fontFamily, bool hasIcon,
                              const std::vector<SMarkedRange>& marks) {
    if (referencePt() != m_pt || palette()->m_itemRounding != m_rounding)
        updateSize();

    showIconSlot(hasIcon, icon);

    if (label == m_shownLabel) {
        // The same label for a longer text: only its marks change (the font stays, as it does
        // for an unchanged label).
        if (marks != m_shownMarks) {
            m_shownMarks = marks;
            m_labelText->rebuild()->bold(boldRanges(marks, m_shownKept))->commence();
        }
        return;
    }
    m_shownLabel = label;
    m_shownMarks = marks;
    SRowLabel shown = rowLabel(label);
    m_shownKept = shown.kept;
    m_labelText->rebuild()
        ->text(std::move(shown.text))
        ->fontFamily(fontFamily ? *fontFamily : palette()->m_defaultFontFamily)
        ->bold(boldRanges(marks, m_shownKept))
        ->commence();
}

void CResultButton::showIconSlot(bool hasIcon, const std::string& icon) {
    // The slot follows the finder, not the icon: a finder with icons reserves it in every row
    // (the icon, or the empty square of its size), one without icons in none. An unchanged
    // decision touches nothing, so refilling a list of the same finder costs no lookup.
    if (!hasIcon) {
        m_shownIcon = NO_ICON_MARKER;
        if (m_slot != eIconSlot::NONE) {
            m_slot = eIconSlot::NONE;
            m_rowLayout->clearChildren();
            m_rowLayout->addChild(m_labelText);
        }
        return;
    }
    if (m_slot != eIconSlot::NONE && icon == m_shownIcon)
        return;
    m_shownIcon = icon;

    CSharedPointer<ISystemIconDescription> description;
    if (!icon.empty())
        if (auto backend = m_backend.lock(); backend && backend->systemIcons())
            description = backend->systemIcons()->lookupIcon(
                icon, static_cast<int>(m_iconImage->requestedSize().value().x + 0.5));
    const bool found = description && description->found();
    if (found)
        m_iconImage->rebuild()->icon(description)->commence();
    const eIconSlot slot = found ? eIconSlot::ICON : eIconSlot::SPACER;
    if (slot == m_slot)
        return;
    m_slot = slot;
    m_rowLayout->clearChildren();
    if (found)
        m_rowLayout->addChild(m_iconImage);
    else
        m_rowLayout->addChild(m_iconSpacer);
    m_rowLayout->addChild(m_labelText);
}

void CResultButton::updateSize() {
    m_pt = referencePt();
    m_rounding = palette()->m_itemRounding;
    m_background->rebuild()
        ->rounding(m_rounding)
        ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_ABSOLUTE, {1.0, heightFor(m_pt)}})
        ->commence();
}
