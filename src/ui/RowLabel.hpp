#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a row lays out of a label. Shaping is paid for the whole text, and an option can be a
// megabyte: "a" and fifty thousand combining marks held the loop for seconds. A row shows at
// most MAX_CLUSTERS user-perceived characters and MAX_BYTES bytes of it, then an ellipsis; the
// value a pick returns is never cut.
struct SRowLabel {
    std::string text; // what the row shows
    size_t kept = 0;  // bytes of the label at its start (marks past them are not shown)
};

inline constexpr size_t ROW_LABEL_MAX_CLUSTERS = 256;
inline constexpr size_t ROW_LABEL_MAX_BYTES = 1024;

SRowLabel rowLabel(std::string_view label);
