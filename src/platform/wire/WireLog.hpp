#pragma once

#include <functional>
#include <string_view>

namespace Zarodezi {

enum eWireLogLevel {
    WIRE_TRACE,
    WIRE_WARN,
};

// The library writes nothing itself; the program routes these lines into its own log.
void setLogFunction(std::function<void(eWireLogLevel, std::string_view)> fn);
void wireLog(eWireLogLevel level, std::string_view message);

} // namespace Zarodezi
