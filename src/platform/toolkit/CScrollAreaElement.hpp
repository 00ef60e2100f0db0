#pragma once

#include "platform/toolkit/CElementBuilder.hpp"
#include "platform/toolkit/IElement.hpp"

namespace Vazarovizid {

class CScrollAreaBuilder;

// Shows its children through a clipped viewport, offset by the scroll position. The offset is
// kept within the content: 0 .. content size - viewport size on each scrolling axis.
class CScrollAreaElement : public IElement {
public:
    struct SData {
        CDynamicSize size{CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, {1, 1}};
        bool scrollX = false;
        bool scrollY = false;
        // When > 0, the viewport's height is a whole multiple of this and the wheel scrolls by
        // it: a list of rows this far apart never shows a row cut at the bottom edge.
        double stepY = 0;
    };

    explicit CScrollAreaElement(const SData& data);
    Zudorozid::Memory::CSharedPointer<CScrollAreaBuilder> rebuild();
    void applyData(const SData& data);
    const SData& data() const { return m_data; }

    Zudorozid::Math::Vector2D getCurrentScroll() const;
    // Clamped into the content when the element is laid out; a value that is not a number is ignored.
    void setScroll(const Zudorozid::Math::Vector2D& scroll);
    // Laid-out size of the content (the union of the children's boxes).
    Zudorozid::Math::Vector2D contentExtent() const;

    void layoutChildren() override;
    SBox fitLayoutBox(const SBox& offered) const override;
    bool clipsChildren() const override { return true; }
    Zudorozid::Math::Vector2D childOffset() const override { return {-m_scroll.x, -m_scroll.y}; }
    bool onAxis(double dx, double dy) override;

private:
    void clampScroll();

    SData m_data;
    Zudorozid::Math::Vector2D m_scroll;
    Zudorozid::Math::Vector2D m_extent;
};

class CScrollAreaBuilder : public CElementBuilder<CScrollAreaBuilder, CScrollAreaElement> {
public:
    Zudorozid::Memory::CSharedPointer<CScrollAreaBuilder> size(const CDynamicSize& size);
    Zudorozid::Memory::CSharedPointer<CScrollAreaBuilder> scrollX(bool on);
    Zudorozid::Memory::CSharedPointer<CScrollAreaBuilder> scrollY(bool on);
    Zudorozid::Memory::CSharedPointer<CScrollAreaBuilder> stepY(double step);
};

} // namespace Vazarovizid
