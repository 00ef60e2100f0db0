#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/CSystemIconProvider.hpp"

// Helpers of the icon theme index that the lookup shares.
namespace Vazarovizid::IconThemeIndex {

// Whether `file` is named like an icon we can draw (PNG, SVG, SVGZ); sets its name without
// the extension and whether it is a vector image.
bool hasIconExtension(const std::string& file, std::string& stem, bool& vector);

// What a theme's index.theme says: its folders with the sizes each is meant for (in the order
// listed; folders without a usable size or with ".." in the name left out), and the themes it
// inherits from.
struct SIndexTheme {
    std::vector<std::pair<std::string, CSystemIconProvider::SCandidate>> dirs;
    std::vector<std::string> inherits;
};
SIndexTheme parseIndexTheme(std::string text);

} // namespace Vazarovizid::IconThemeIndex
