#pragma once

#include <cairo.h>

#include "platform/toolkit/CZelkColor.hpp"

// Small cairo helpers shared by the elements.
namespace Vazarovizid::Drawing {

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
void setSource(cairo_t* cr, const CZelkColor& color);

} // namespace Vazarovizid::Drawing
