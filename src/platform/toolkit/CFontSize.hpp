#pragma once

namespace Vazarovizid {

// A text size relative to the palette's reference size, or absolute.
class CFontSize {
public:
    enum eSizingBase : int {
        FONT_SIZE_ABSOLUTE = 0, // factor is the size in points
        FONT_SIZE_SMALL = 1,    // 0.8 × reference × factor
        FONT_SIZE_BIG = 2,      // 1.3 × reference × factor
        FONT_SIZE_REFERENCE = 3 // the palette's reference size × factor
    };

    explicit CFontSize(eSizingBase base = FONT_SIZE_REFERENCE, float factor = 1.F) : m_base(base), m_factor(factor) {}

    // The size in points, read from the current palette at the time of the call.
    float ptSize() const;

    eSizingBase base() const { return m_base; }
    float factor() const { return m_factor; }
    bool operator==(const CFontSize&) const = default;

private:
    eSizingBase m_base;
    float m_factor;
};

} // namespace Vazarovizid
