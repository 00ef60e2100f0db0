#include "platform/toolkit/CZelkColor.hpp"

#include <algorithm>

namespace Vazarovizid {

CZelkColor CZelkColor::darken(float factor) const {
    const double keep = 1.0 - std::clamp<double>(factor, 0.0, 1.0);
    return {r * keep, g * keep, b * keep, a};
}

CZelkColor CZelkColor::withAlpha(double alpha) const {
    return {r, g, b, std::clamp(alpha, 0.0, 1.0)};
}

} // namespace Vazarovizid
