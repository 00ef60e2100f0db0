#pragma once

#include <cstdint>

// Bytes [begin, end) of a label that the query matched; drawn marked in the row.
struct SMarkedRange {
    uint32_t begin = 0;
    uint32_t end = 0;
    bool operator==(const SMarkedRange&) const = default;
};
