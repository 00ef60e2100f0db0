/*
 * Parses hex colour strings and derives changed copies of a colour, leaving the original
 * untouched.
 */
#include "platform/toolkit/CZelkColor.hpp"

#include <algorithm>

namespace Vazarovizid {

std::optional<CZelkColor> CZelkColor::fromHex(std::string_view hex) {
    if (hex.size() != 6 && hex.size() != 8)
        return std::nullopt;
    // Eight digits of four bits fill this exactly, so the length check also rules out overflow.
    uint32_t value = 0;
    for (char c : hex) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    // Six digits get an opaque alpha: 336699 becomes 336699ff, which the rotation below turns into
    // ff336699.
    if (hex.size() == 6)
        value = value << 8 | 0xff;
    // RRGGBBAA to the AARRGGBB that fromARGB reads.
    return fromARGB(value >> 8 | value << 24);
}

CZelkColor CZelkColor::darken(float factor) const {
    // A factor of 0.25 keeps three quarters, so a channel of 0.8 becomes 0.6.
    const double keep = 1.0 - std::clamp<double>(factor, 0.0, 1.0);
    return {r * keep, g * keep, b * keep, a};
}

CZelkColor CZelkColor::withAlpha(double alpha) const {
    return {r, g, b, std::clamp(alpha, 0.0, 1.0)};
}

} // namespace Vazarovizid
