#pragma once

#include "platform/util/Vector2D.hpp"

namespace Vazarovizid {

// A width and a height, each absolute (logical units), relative to the parent's content box,
// or automatic (the content's size; the value is then unused).
class CDynamicSize {
public:
    enum eSizingType : int {
        SIZING_ABSOLUTE = 0,
        SIZING_RELATIVE = 1,
        SIZING_AUTO = 2,
    };

    CDynamicSize() = default;
    CDynamicSize(eSizingType typeX, eSizingType typeY, Zudorozid::Math::Vector2D value)
        : m_typeX(typeX), m_typeY(typeY), m_value(value) {}

    eSizingType typeX() const { return m_typeX; }
    eSizingType typeY() const { return m_typeY; }
    const Zudorozid::Math::Vector2D& value() const { return m_value; }

    bool operator==(const CDynamicSize&) const = default;

private:
    eSizingType m_typeX = SIZING_AUTO;
    eSizingType m_typeY = SIZING_AUTO;
    Zudorozid::Math::Vector2D m_value = {1, 1};
};

} // namespace Vazarovizid
