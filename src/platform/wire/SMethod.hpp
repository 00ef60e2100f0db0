#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Zarodezi {

// Argument type codes as they appear in a method's type list and on the wire.
constexpr uint8_t TYPE_UINT = 0x10;
constexpr uint8_t TYPE_STRING = 0x20;
// Followed by the element type code; only arrays of strings exist.
constexpr uint8_t TYPE_ARRAY = 0x21;

// One method of an object type, in either direction.
struct SMethod {
    uint32_t idx = 0;
    std::vector<uint8_t> params;
    // Name of the object type the method creates, empty when it creates none.
    std::string returnsType;
    uint32_t since = 0;
    bool isDestructor = false;
};

} // namespace Zarodezi
