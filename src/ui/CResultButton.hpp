#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/CImageElement.hpp"
#include "platform/toolkit/CNullElement.hpp"
#include "platform/toolkit/CRectangleElement.hpp"
#include "platform/toolkit/CRowLayoutElement.hpp"
#include "platform/toolkit/CTextElement.hpp"
#include "platform/toolkit/IBackend.hpp"
#include "platform/util/Memory.hpp"
#include "query/SMarkedRange.hpp"
#include "ui/STheme.hpp"

// One row of the result list: a rounded rectangle, usually transparent, holding an icon (or an
// empty square of the icon's size) and a one-line label. Built once, refilled for every list.
class CResultButton {
public:
    // What the row shows left of its label.
    enum class eIconSlot { NONE, ICON, SPACER };

    // Marks a row that was last filled without an icon column.
    static constexpr const char* NO_ICON_MARKER = "_____NONEXISTENT___ICON_____";

    // Palette, font size and icons come from `backend`. `onClick` runs on the loop thread when
    // the row is pressed with the left button.
    // The highlight is `theme`'s selection colour (the built-in one without a theme).
    explicit CResultButton(Zudorozid::Memory::CWeakPointer<Vazarovizid::IBackend> backend,
                           std::function<void()> onClick = {},
                           Zudorozid::Memory::CSharedPointer<const STheme> theme = nullptr);

    // A row's height for a reference font size of `pt` points.
    static float heightFor(float pt) { return 2.F * pt + 4.F; }

    void setActive(bool active);
    // `marks`: the bytes of `label` the query matched, drawn in bold.
    void setResult(const std::string& label, const std::string& icon, const std::optional<std::string>& fontFamily,
                   bool hasIcon, const std::vector<SMarkedRange>& marks = {});

    // The row's root element, attached to and detached from the window's results column.
    const Zudorozid::Memory::CSharedPointer<Vazarovizid::CRectangleElement>& root() const { return m_background; }

    // Read by tests and by the window.
    bool active() const { return m_active; }
    int fontSize() const { return static_cast<int>(m_pt); }
    const std::string& shownLabel() const { return m_shownLabel; }
    const std::string& shownIcon() const { return m_shownIcon; }
    const std::vector<SMarkedRange>& shownMarks() const { return m_shownMarks; }
    eIconSlot iconSlot() const { return m_slot; }
    const Zudorozid::Memory::CSharedPointer<Vazarovizid::CRowLayoutElement>& rowLayout() const { return m_rowLayout; }
    const Zudorozid::Memory::CSharedPointer<Vazarovizid::CImageElement>& iconImage() const { return m_iconImage; }
    const Zudorozid::Memory::CSharedPointer<Vazarovizid::CNullElement>& iconSpacer() const { return m_iconSpacer; }
    const Zudorozid::Memory::CSharedPointer<Vazarovizid::CTextElement>& labelText() const { return m_labelText; }

private:
    // Follows a change of the reference font size: the row's height comes from it.
    void updateSize();
    void showIconSlot(bool hasIcon, const std::string& icon);
    Vazarovizid::ColorFn highlightColor() const;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CPalette> palette() const;

    Zudorozid::Memory::CWeakPointer<Vazarovizid::IBackend> m_backend;
    Zudorozid::Memory::CSharedPointer<const STheme> m_theme;
    int m_rounding = 0; // the palette's row rounding the background was made with

    Zudorozid::Memory::CSharedPointer<Vazarovizid::CRectangleElement> m_background;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CImageElement> m_iconImage;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CNullElement> m_iconSpacer;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CRowLayoutElement> m_rowLayout;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CTextElement> m_labelText;
    eIconSlot m_slot = eIconSlot::NONE;
    bool m_active = false;
    float m_pt = 0; // the reference font size the row's height was made for
    std::string m_shownLabel;
    std::string m_shownIcon;
    std::vector<SMarkedRange> m_shownMarks;
    size_t m_shownKept = 0; // bytes of m_shownLabel the row lays out
};
