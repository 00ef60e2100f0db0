/*
 * Adds shapes to a caller's cairo context and sets its colour; filling or stroking is left to the
 * caller.
 */
#include "platform/toolkit/Drawing.hpp"

#include <algorithm>
#include <cmath>

namespace Vazarovizid::Drawing {

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    if (w <= 0 || h <= 0) {
        cairo_new_path(cr);
        return;
    }
    // Half the shorter side is the limit, so a 40 by 10 box asked for radius 8 gets 5 and facing
    // arcs meet without crossing.
    radius = std::clamp(radius, 0.0, std::min(w, h) / 2.0);
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setSource(cairo_t* cr, const CZelkColor& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

} // namespace Vazarovizid::Drawing
