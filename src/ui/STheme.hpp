#pragma once

#include <string>

#include "platform/toolkit/CZelkColor.hpp"
#include "platform/util/Vector2D.hpp"

// The panel's look as the settings give it, applied at each opening. The defaults are the
// built-in dark panel.
struct STheme {
    static constexpr Vazarovizid::CZelkColor ACCENT = Vazarovizid::CZelkColor::fromARGB(0xFF7AA2F7);

    std::string fontFamily = "DejaVu Sans"; // a pango description without its size
    float fontPt = 11.F;
    Vazarovizid::CZelkColor background = Vazarovizid::CZelkColor::fromARGB(0xF21E2127);
    Vazarovizid::CZelkColor searchBackground = Vazarovizid::CZelkColor::fromARGB(0xFF16181D);
    Vazarovizid::CZelkColor text = Vazarovizid::CZelkColor::fromARGB(0xFFE6E8EE);
    Vazarovizid::CZelkColor placeholder = Vazarovizid::CZelkColor::fromARGB(0xFF8B909C);
    // The accent darkened, exactly as the panel always drew them; the settings' defaults are
    // these rounded to 8 bits a channel ("6282C6", "5571AD66").
    Vazarovizid::CZelkColor border = ACCENT.darken(0.2F);
    Vazarovizid::CZelkColor selection = ACCENT.darken(0.3F).withAlpha(0.4);
    Vazarovizid::CZelkColor prompt = Vazarovizid::CZelkColor::fromARGB(0xFF7AA2F7);
    int rounding = 10;
    int borderWidth = 1;
    int padding = 4;
    Zudorozid::Math::Vector2D windowSize{400, 260};
};
