#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/toolkit/CElementBuilder.hpp"
#include "platform/toolkit/CFontSize.hpp"
#include "platform/toolkit/IElement.hpp"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace Vazarovizid {

class CTextboxBuilder;
class CTextboxElement;

using TextEditedFn = std::function<void(Zudorozid::Memory::CSharedPointer<CTextboxElement>, const std::string&)>;

// A single-line text input with a placeholder and a steady caret.
class CTextboxElement : public IElement {
public:
    struct SData {
        std::string placeholder;
        TextEditedFn onTextEdited;
        std::string defaultText;
        bool multiline = false; // accepted for compatibility; the box is always one line
        CFontSize fontSize{CFontSize::FONT_SIZE_REFERENCE, 1.F};
        CDynamicSize size{CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_ABSOLUTE, {1, 28}};
    };

    explicit CTextboxElement(const SData& data);
    ~CTextboxElement() override;

    Zudorozid::Memory::CSharedPointer<CTextboxBuilder> rebuild();
    void applyData(const SData& data);
    const SData& data() const { return m_data; }

    // Gives (true) or takes (false) the window's keyboard focus.
    void focus(bool focus);
    bool focused() const { return m_focused; }
    const std::string& currentText() const { return m_text; }
    // Caret position as a byte offset into currentText(); always on a character boundary.
    size_t caret() const { return m_caret; }
    // Replaces the text and puts the caret at its end, without firing onTextEdited.
    void setTextSilently(std::string_view text);

    Zudorozid::Math::Vector2D naturalContentSize(const Zudorozid::Math::Vector2D& available) const override;
    void paint(SPaintContext& ctx) override;
    bool acceptsFocus() const override { return true; }
    void onFocusChanged(bool focused) override;
    bool onKey(const Input::SKeyboardKeyEvent& event) override;
    void onPaste(const std::string& text) override;
    bool onButton(const Zudorozid::Math::Vector2D& pos, uint32_t button, bool pressed) override;

private:
    void edited();
    void insert(std::string_view text);
    PangoLayout* pangoLayout(const std::string& text) const;

    SData m_data;
    std::string m_text;
    size_t m_caret = 0;
    bool m_focused = false;
    mutable PangoLayout* m_layout = nullptr;
    mutable float m_layoutPt = 0;
    mutable const PangoFontDescription* m_layoutFont = nullptr;
};

class CTextboxBuilder : public CElementBuilder<CTextboxBuilder, CTextboxElement> {
public:
    Zudorozid::Memory::CSharedPointer<CTextboxBuilder> placeholder(std::string text);
    Zudorozid::Memory::CSharedPointer<CTextboxBuilder> onTextEdited(TextEditedFn fn);
    Zudorozid::Memory::CSharedPointer<CTextboxBuilder> defaultText(std::string text);
    Zudorozid::Memory::CSharedPointer<CTextboxBuilder> multiline(bool multiline);
    Zudorozid::Memory::CSharedPointer<CTextboxBuilder> fontSize(const CFontSize& size);
    Zudorozid::Memory::CSharedPointer<CTextboxBuilder> size(const CDynamicSize& size);
    Zudorozid::Memory::CSharedPointer<CTextboxElement> commence();

public: // toolkit-internal
    bool m_defaultTextSet = false;
};

} // namespace Vazarovizid
