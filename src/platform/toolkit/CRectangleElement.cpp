/*
 * Paints a rounded fill and, over it, a border, each only if its colour function is set and
 * returns a colour that is not fully transparent. The colour functions are called at each paint,
 * so a changed result shows without applyData(). The builder clamps rounding and thickness to zero
 * or more.
 */
#include "platform/toolkit/CRectangleElement.hpp"

#include <algorithm>

#include "platform/toolkit/Drawing.hpp"

namespace Vazarovizid {

using Zudorozid::Memory::CSharedPointer;

CRectangleElement::CRectangleElement(const SData& data) : m_data(data) {
    m_requestedSize = data.size;
}

CSharedPointer<CRectangleBuilder> CRectangleElement::rebuild() {
    return CRectangleBuilder::from(*this);
}

void CRectangleElement::applyData(const SData& data) {
    // Taken before m_data is replaced; a change of colour, rounding or border alone then reports
    // changed(false).
    const bool resized = !(data.size == m_data.size);
    m_data = data;
    m_requestedSize = data.size;
    changed(resized);
}

void CRectangleElement::paint(SPaintContext& ctx) {
    const auto sz = layoutBox().size;
    // A radius above half the shorter side would make the corner arcs overlap: a box of 100 by 20
    // with rounding 16 is drawn with 10.
    const double radius = std::min<double>(m_data.rounding, std::min(sz.x, sz.y) / 2.0);
    cairo_t* cr = ctx.cr;
    if (m_data.color) {
        const CZelkColor c = m_data.color();
        if (c.a > 0) {
            Drawing::roundedRect(cr, 0, 0, sz.x, sz.y, radius);
            Drawing::setSource(cr, c);
            cairo_fill(cr);
        }
    }
    if (m_data.borderThickness > 0 && m_data.borderColor) {
        const CZelkColor c = m_data.borderColor();
        if (c.a > 0) {
            // Stroke inside the box so the border is not clipped by the window edge.
            const double t = m_data.borderThickness;
            // Cairo centres a stroke on its path, so the path moves in by half the thickness. For
            // thickness 2 and radius 10 it is inset by 1 with radius 9, and the stroke's outer
            // edge then follows the fill's edge.
            Drawing::roundedRect(cr, t / 2.0, t / 2.0, sz.x - t, sz.y - t, std::max(0.0, radius - t / 2.0));
            cairo_set_line_width(cr, t);
            Drawing::setSource(cr, c);
            cairo_stroke(cr);
        }
    }
}

CSharedPointer<CRectangleBuilder> CRectangleBuilder::color(ColorFn fn) {
    m_data.color = std::move(fn);
    return self();
}
CSharedPointer<CRectangleBuilder> CRectangleBuilder::rounding(int radius) {
    m_data.rounding = std::max(0, radius);
    return self();
}
CSharedPointer<CRectangleBuilder> CRectangleBuilder::borderColor(ColorFn fn) {
    m_data.borderColor = std::move(fn);
    return self();
}
CSharedPointer<CRectangleBuilder> CRectangleBuilder::borderThickness(int thickness) {
    m_data.borderThickness = std::max(0, thickness);
    return self();
}
CSharedPointer<CRectangleBuilder> CRectangleBuilder::size(const CDynamicSize& size) {
    m_data.size = size;
    return self();
}

} // namespace Vazarovizid
