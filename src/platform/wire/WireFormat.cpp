/*
 * Checks parameter code lists and names against the format's rules, keeping no state.
 */
#include "platform/wire/WireFormat.hpp"

namespace Zarodezi::Wire {

bool validParams(std::span<const uint8_t> params) {
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i] == TYPE_UINT || params[i] == TYPE_STRING)
            continue;
        // An array code takes its element code with it: ARRAY, STRING passes as one parameter; a
        // trailing ARRAY fails.
        if (params[i] == TYPE_ARRAY && i + 1 < params.size() && params[i + 1] == TYPE_STRING) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

bool validName(std::string_view name) {
    return !name.empty() && name.size() <= MAX_NAME && name.find('\0') == std::string_view::npos;
}

} // namespace Zarodezi::Wire
