#pragma once

#include <string>
#include <vector>

#include "platform/toolkit/CElementBuilder.hpp"
#include "platform/toolkit/CFontSize.hpp"
#include "platform/toolkit/CZelkColor.hpp"
#include "platform/toolkit/IElement.hpp"
#include "platform/toolkit/STextRange.hpp"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace Vazarovizid {

class CTextBuilder;

enum eFontAlignment : int {
    FONT_ALIGN_LEFT = 0,
    FONT_ALIGN_CENTER = 1,
    FONT_ALIGN_RIGHT = 2,
};

// One line of plain text (never markup), vertically centred in its box, ellipsized at the end
// when it does not fit.
class CTextElement : public IElement {
public:
    struct SData {
        std::string text;
        std::string fontFamily; // empty: the palette's default family
        CFontSize fontSize{CFontSize::FONT_SIZE_REFERENCE, 1.F};
        ColorFn color; // empty: the palette's text colour
        eFontAlignment align = FONT_ALIGN_LEFT;
        // Parts of `text` drawn in bold (pango attributes, the text stays plain). Clipped to the
        // text shown; dropped for text that was not valid UTF-8, whose bytes move when mended.
        std::vector<STextRange> bold;
        CDynamicSize size{CDynamicSize::SIZING_AUTO, CDynamicSize::SIZING_AUTO, {1, 1}};
    };

    explicit CTextElement(const SData& data);
    ~CTextElement() override;

    Zudorozid::Memory::CSharedPointer<CTextBuilder> rebuild();
    void applyData(const SData& data);
    const SData& data() const { return m_data; }

    Zudorozid::Math::Vector2D naturalContentSize(const Zudorozid::Math::Vector2D& available) const override;
    void paint(SPaintContext& ctx) override;

private:
    PangoLayout* pangoLayout() const;
    void applyBold() const;

    SData m_data;
    mutable PangoLayout* m_layout = nullptr;
    mutable float m_layoutPt = 0;
    mutable const PangoFontDescription* m_layoutFont = nullptr;
};

class CTextBuilder : public CElementBuilder<CTextBuilder, CTextElement> {
public:
    Zudorozid::Memory::CSharedPointer<CTextBuilder> text(std::string text);
    Zudorozid::Memory::CSharedPointer<CTextBuilder> fontFamily(std::string family);
    Zudorozid::Memory::CSharedPointer<CTextBuilder> fontSize(const CFontSize& size);
    Zudorozid::Memory::CSharedPointer<CTextBuilder> color(ColorFn fn);
    Zudorozid::Memory::CSharedPointer<CTextBuilder> align(eFontAlignment align);
    Zudorozid::Memory::CSharedPointer<CTextBuilder> bold(std::vector<STextRange> ranges);
    Zudorozid::Memory::CSharedPointer<CTextBuilder> size(const CDynamicSize& size);
};

} // namespace Vazarovizid
