/*
 * Installs a log callback that maps WIRE_WARN to WARN and other wire levels to TRACE.
 */
#include "ipc/WireLogging.hpp"

#include "core/Log.hpp"
#include "platform/wire/WireLog.hpp"

void routeWireLog() {
    Zarodezi::setLogFunction([](Zarodezi::eWireLogLevel level, std::string_view message) {
        Log::log(level == Zarodezi::WIRE_WARN ? Log::WARN : Log::TRACE, "{}", message);
    });
}
