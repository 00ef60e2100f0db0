/*
 * Converts a size to points using the current palette: with a reference of 10 and factor 1, small
 * gives 8 and big 13.
 */
#include "platform/toolkit/CFontSize.hpp"

#include "platform/toolkit/CPalette.hpp"

namespace Vazarovizid {

float CFontSize::ptSize() const {
    const float ref = CPalette::current()->m_fontSizePt;
    switch (m_base) {
        case FONT_SIZE_ABSOLUTE: return m_factor;
        case FONT_SIZE_SMALL: return ref * 0.8F * m_factor;
        case FONT_SIZE_BIG: return ref * 1.3F * m_factor;
        default: return ref * m_factor;
    }
}

} // namespace Vazarovizid
