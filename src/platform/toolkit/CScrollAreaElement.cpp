/*
 * Keeps a scroll offset over children laid out by the base element and limits it to what the
 * viewport leaves hidden. Layout measures the content's extent and then clamps the offset;
 * setScroll() and wheel input go through the same clamp. With a row step set, the viewport height
 * and wheel movement are rounded to whole rows.
 */
#include "platform/toolkit/CScrollAreaElement.hpp"

#include <algorithm>
#include <cmath>

namespace Vazarovizid {

using Zudorozid::Math::Vector2D;
using Zudorozid::Memory::CSharedPointer;

CScrollAreaElement::CScrollAreaElement(const SData& data) : m_data(data) {
    m_requestedSize = data.size;
}

CSharedPointer<CScrollAreaBuilder> CScrollAreaElement::rebuild() {
    return CScrollAreaBuilder::from(*this);
}

void CScrollAreaElement::applyData(const SData& data) {
    m_data = data;
    setRequestedSize(data.size);
    // The scroll axes and the step affect layout too, so a change is reported even if the size is
    // the same.
    changed(true);
}

Vector2D CScrollAreaElement::getCurrentScroll() const {
    // A pending layout may still clamp the offset, so it is brought up to date before reading.
    if (auto* h = host())
        h->ensureLayout();
    return m_scroll;
}

Vector2D CScrollAreaElement::contentExtent() const {
    if (auto* h = host())
        h->ensureLayout();
    return m_extent;
}

void CScrollAreaElement::setScroll(const Vector2D& scroll) {
    // std::clamp would let a NaN through, as its comparisons are all false, and it would then stay
    // in the offset.
    if (std::isnan(scroll.x) || std::isnan(scroll.y))
        return;
    const Vector2D before = m_scroll;
    m_scroll = scroll;
    // Brings m_extent up to date first, so the clamp below does not work with an old content size.
    if (auto* h = host())
        h->ensureLayout();
    clampScroll();
    // Compared after clamping, so scrolling further at the end of the content reports no change.
    if (!(before == m_scroll))
        changed(false);
}

void CScrollAreaElement::clampScroll() {
    const Vector2D view = contentBox().size;
    // Content of 500 in a viewport of 200 scrolls from 0 to 300; content that fits gives 0.
    const double maxX = std::max(0.0, m_extent.x - view.x);
    const double maxY = std::max(0.0, m_extent.y - view.y);
    m_scroll.x = m_data.scrollX ? std::clamp(m_scroll.x, 0.0, maxX) : 0.0;
    m_scroll.y = m_data.scrollY ? std::clamp(m_scroll.y, 0.0, maxY) : 0.0;
}

void CScrollAreaElement::layoutChildren() {
    // Has to come first, because the extent is read from the boxes it gives the children.
    IElement::layoutChildren();
    m_extent = {};
    for (const auto& c : children()) {
        const auto& b = c->layoutBox();
        m_extent.x = std::max(m_extent.x, b.pos.x + b.size.x);
        m_extent.y = std::max(m_extent.y, b.pos.y + b.size.y);
    }
    // The content or viewport may have shrunk, leaving the old offset past the end.
    clampScroll();
}

SBox CScrollAreaElement::fitLayoutBox(const SBox& offered) const {
    const double step = m_data.stepY;
    const double inset = 2.0 * margin();
    // Without a step, or with room for no more than one, the offered box is kept, so the height is
    // never rounded down to nothing.
    if (!(step > 0) || offered.size.y - inset <= step)
        return offered;
    // The small allowance keeps a height that is a multiple already from losing a step to
    // rounding.
    const double steps = std::floor((offered.size.y - inset) / step + 1e-6);
    // With step 20, margin 5 and 115 offered, 105 remains inside, which holds 5 steps, so the
    // height becomes 110.
    return {offered.pos, {offered.size.x, steps * step + inset}};
}

bool CScrollAreaElement::onAxis(double dx, double dy) {
    if (!m_data.scrollX && !m_data.scrollY)
        return false;
    double y = m_scroll.y + dy;
    if (m_data.stepY > 0 && dy != 0) {
        // Whole steps, at least one per wheel event, so the rows stay whole.
        const double steps = std::round(dy / m_data.stepY);
        const double moved = steps != 0 ? steps : (dy > 0 ? 1.0 : -1.0);
        // The current offset is rounded to a row before moving. With step 20, offset 33 and dy 45,
        // that is row 2 plus 2 steps, giving 80; a dy of 5 still moves one row.
        y = (std::round(m_scroll.y / m_data.stepY) + moved) * m_data.stepY;
    }
    setScroll({m_scroll.x + dx, y});
    return true;
}

CSharedPointer<CScrollAreaBuilder> CScrollAreaBuilder::size(const CDynamicSize& size) {
    m_data.size = size;
    return self();
}
CSharedPointer<CScrollAreaBuilder> CScrollAreaBuilder::scrollX(bool on) {
    m_data.scrollX = on;
    return self();
}
CSharedPointer<CScrollAreaBuilder> CScrollAreaBuilder::scrollY(bool on) {
    m_data.scrollY = on;
    return self();
}
CSharedPointer<CScrollAreaBuilder> CScrollAreaBuilder::stepY(double step) {
    m_data.stepY = step > 0 ? step : 0;
    return self();
}

} // namespace Vazarovizid
