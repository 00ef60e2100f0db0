#pragma once

#include <array>
#include <string>

#include "platform/toolkit/CZelkColor.hpp"
#include "platform/util/Memory.hpp"

namespace Vazarovizid {

// The look shared by every element: colour entries, two rounding radii and the text font.
class CPalette {
public:
    enum eColorEntry : uint8_t {
        COLOR_BACKGROUND = 0,     // window background
        COLOR_BASE = 1,           // input fields (the text box's well)
        COLOR_TEXT = 2,           // ordinary text and the caret
        COLOR_TEXT_DIM = 3,       // placeholder and secondary text
        COLOR_ALTERNATE_BASE = 4, // hovered items
        COLOR_BRIGHT_TEXT = 5,    // text on the accent colour
        COLOR_ACCENT = 6,         // borders, separators, the selection tint
        COLOR_SELECTION = 7,      // selected text in a text box
        COLOR_COUNT,
    };

    std::array<CZelkColor, COLOR_COUNT> m_colors;
    int m_windowRounding = 10; // corner radius of windows and panels, logical units
    int m_itemRounding = 6;    // corner radius of rows and smaller items
    std::string m_defaultFontFamily = "DejaVu Sans";
    float m_fontSizePt = 11.F; // the reference text size, in points

    const CZelkColor& color(size_t entry) const { return m_colors[entry < COLOR_COUNT ? entry : 0]; }

    // A calm dark palette with a blue accent.
    static Zudorozid::Memory::CSharedPointer<CPalette> makeDefault();

    // The palette of the most recently created backend (the default palette before one exists).
    static Zudorozid::Memory::CSharedPointer<CPalette> current();
    static void setCurrent(Zudorozid::Memory::CSharedPointer<CPalette> palette);
};

} // namespace Vazarovizid
