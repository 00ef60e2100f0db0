/*
 * Paints an icon as a centred square at device resolution. The builder fills an SData, applyData()
 * swaps it in and reports whether the size changed, and paint() asks the icon for a surface
 * matching the current scale.
 */
#include "platform/toolkit/CImageElement.hpp"

#include <algorithm>
#include <cmath>

namespace Vazarovizid {

using Zudorozid::Memory::CSharedPointer;

CImageElement::CImageElement(const SData& data) : m_data(data) {
    m_requestedSize = data.size;
}

CSharedPointer<CImageBuilder> CImageElement::rebuild() {
    return CImageBuilder::from(*this);
}

void CImageElement::applyData(const SData& data) {
    // Must be compared before m_data is replaced.
    const bool resized = !(data.size == m_data.size);
    m_data = data;
    m_requestedSize = data.size;
    changed(resized);
}

void CImageElement::paint(SPaintContext& ctx) {
    if (!m_data.icon || !m_data.icon->found())
        return;
    const SBox content = contentBox();
    // The shorter side decides: a 20×16 box at scale 2 asks for 32 pixels, and the icon starts 2
    // units in from the left.
    const double side = std::min(content.size.x, content.size.y);
    const int pixels = static_cast<int>(std::lround(side * ctx.scale));
    if (pixels <= 0)
        return;
    cairo_surface_t* surface = m_data.icon->surface(pixels);
    if (!surface)
        return;
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    cairo_t* cr = ctx.cr;
    cairo_save(cr);
    // Draw at pixel resolution, on whole pixels, so the icon is not resampled a second time.
    const double x = content.pos.x + (content.size.x - w / ctx.scale) / 2.0;
    const double y = content.pos.y + (content.size.y - h / ctx.scale) / 2.0;
    double dx = x, dy = y;
    // Converted while the element's transform is still set; resetting the matrix first would lose
    // the position.
    cairo_user_to_device(cr, &dx, &dy);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, surface, std::round(dx), std::round(dy));
    cairo_paint(cr);
    cairo_restore(cr);
}

CSharedPointer<CImageBuilder> CImageBuilder::icon(CSharedPointer<ISystemIconDescription> icon) {
    m_data.icon = std::move(icon);
    return self();
}
CSharedPointer<CImageBuilder> CImageBuilder::size(const CDynamicSize& size) {
    m_data.size = size;
    return self();
}

} // namespace Vazarovizid
