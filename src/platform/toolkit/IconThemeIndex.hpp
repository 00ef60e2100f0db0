#pragma once

#include <string>
#include <vector>

// Helpers of the icon theme index that the lookup shares.
namespace Vazarovizid::IconThemeIndex {

// Whether `file` is named like an icon we can draw (PNG, SVG, SVGZ); sets its name without
// the extension and whether it is a vector image.
bool hasIconExtension(const std::string& file, std::string& stem, bool& vector);

} // namespace Vazarovizid::IconThemeIndex
