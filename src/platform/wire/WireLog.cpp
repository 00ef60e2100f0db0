/*
 * Holds one process-wide callback that every wireLog call goes through; until one is set, messages
 * are dropped.
 */
#include "platform/wire/WireLog.hpp"

namespace Zarodezi {

namespace {
std::function<void(eWireLogLevel, std::string_view)>& logFunction() {
    // Built on first use, so even static initializers may log.
    static std::function<void(eWireLogLevel, std::string_view)> fn;
    return fn;
}
} // namespace

void setLogFunction(std::function<void(eWireLogLevel, std::string_view)> fn) {
    logFunction() = std::move(fn);
}

void wireLog(eWireLogLevel level, std::string_view message) {
    if (logFunction())
        logFunction()(level, message);
}

} // namespace Zarodezi
