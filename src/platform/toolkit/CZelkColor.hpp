#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace Vazarovizid {

// An RGBA colour, channels in 0..1, not premultiplied.
class CZelkColor {
public:
    double r = 0, g = 0, b = 0, a = 1;

    constexpr CZelkColor() = default;
    constexpr CZelkColor(double r_, double g_, double b_, double a_ = 1.0) : r(r_), g(g_), b(b_), a(a_) {}

    // 0xAARRGGBB.
    static constexpr CZelkColor fromARGB(uint32_t argb) {
        return {((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0,
                ((argb >> 24) & 0xff) / 255.0};
    }

    // "RRGGBB" (opaque) or "RRGGBBAA", hex digits in either case; nothing for anything else.
    static std::optional<CZelkColor> fromHex(std::string_view hex);

    // Moves each colour channel toward black by `factor` (0 keeps the colour, 1 gives black);
    // alpha is kept. Factors outside 0..1 are clamped.
    CZelkColor darken(float factor) const;
    // The same colour with another alpha.
    CZelkColor withAlpha(double alpha) const;

    bool operator==(const CZelkColor&) const = default;
};

// Colours are handed to elements as functions; the toolkit calls them whenever it draws, so a
// colour can follow a palette change or an element's state.
using ColorFn = std::function<CZelkColor()>;

} // namespace Vazarovizid
