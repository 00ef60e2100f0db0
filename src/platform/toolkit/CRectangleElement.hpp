#pragma once

#include "platform/toolkit/CElementBuilder.hpp"
#include "platform/toolkit/CZelkColor.hpp"
#include "platform/toolkit/IElement.hpp"

namespace Vazarovizid {

class CRectangleBuilder;

// A filled, optionally rounded and bordered rectangle; usually the parent of other elements.
class CRectangleElement : public IElement {
public:
    struct SData {
        ColorFn color;
        int rounding = 0;
        ColorFn borderColor;
        int borderThickness = 0;
        CDynamicSize size{CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, {1, 1}};
    };

    explicit CRectangleElement(const SData& data);

    // A builder pre-set with this element's settings; its commence() updates this element.
    Zudorozid::Memory::CSharedPointer<CRectangleBuilder> rebuild();

    void paint(SPaintContext& ctx) override;
    void applyData(const SData& data);
    const SData& data() const { return m_data; }

private:
    SData m_data;
};

class CRectangleBuilder : public CElementBuilder<CRectangleBuilder, CRectangleElement> {
public:
    Zudorozid::Memory::CSharedPointer<CRectangleBuilder> color(ColorFn fn);
    Zudorozid::Memory::CSharedPointer<CRectangleBuilder> rounding(int radius);
    Zudorozid::Memory::CSharedPointer<CRectangleBuilder> borderColor(ColorFn fn);
    Zudorozid::Memory::CSharedPointer<CRectangleBuilder> borderThickness(int thickness);
    Zudorozid::Memory::CSharedPointer<CRectangleBuilder> size(const CDynamicSize& size);
};

} // namespace Vazarovizid
