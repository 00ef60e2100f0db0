#pragma once

#include "ui/STheme.hpp"

namespace ThemeSettings {

// The theme the settings give now. The configuration has checked every value when it read the
// file (a wrong one kept its previous value), so all of them apply; an empty font setting
// keeps the built-in font and size.
STheme read();

} // namespace ThemeSettings
