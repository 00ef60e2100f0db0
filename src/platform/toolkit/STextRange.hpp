#pragma once

#include <cstddef>

namespace Vazarovizid {

// Bytes [begin, end) of an element's text.
struct STextRange {
    size_t begin = 0;
    size_t end = 0;
    bool operator==(const STextRange&) const = default;
};

} // namespace Vazarovizid
