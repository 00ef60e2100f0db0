#pragma once

#include "platform/config/CConfig.hpp"

// The checks of the look settings: a wrong value is reported with its line and leaves the
// setting as it was (Zelklang::CConfig::addConfigValue).
namespace SettingChecks {

// Gives every look setting its check; before the configuration manager is made.
void install();

// "RRGGBB" or "RRGGBBAA".
Zelklang::CValueCheck colour();
// A font description as pango and fontconfig write one, or empty for the default font.
Zelklang::CValueCheck font();
// A length in pixels at scale 1, from 0 to MAX_PIXELS.
Zelklang::CValueCheck pixels();
constexpr Zelklang::INT MAX_PIXELS = 100;

} // namespace SettingChecks
