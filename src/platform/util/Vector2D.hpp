/*
 * Pairs two doubles with component-wise sum and difference and a scalar factor, all usable in
 * constant expressions.
 */
#pragma once

namespace Zudorozid::Math {

struct Vector2D {
    double x = 0;
    double y = 0;

    constexpr Vector2D() = default;
    constexpr Vector2D(double x_, double y_) : x(x_), y(y_) {}

    constexpr Vector2D operator+(const Vector2D& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2D operator-(const Vector2D& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2D operator*(double f) const { return {x * f, y * f}; }
    // Exact comparison: 0.1 + 0.2 does not equal 0.3 here.
    constexpr bool operator==(const Vector2D& o) const = default;
};

} // namespace Zudorozid::Math
