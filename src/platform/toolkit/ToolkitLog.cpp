/*
 * Holds the one log function of the process and passes lines to it; without one, lines are
 * dropped.
 */
#include "platform/toolkit/ToolkitLog.hpp"

namespace Vazarovizid {

namespace {
// Being local, it is constructed on first use, so even code running during static initialization
// finds it ready.
std::function<void(eToolkitLogLevel, std::string_view)>& logFunction() {
    static std::function<void(eToolkitLogLevel, std::string_view)> fn;
    return fn;
}
} // namespace

void setLogFunction(std::function<void(eToolkitLogLevel, std::string_view)> fn) {
    logFunction() = std::move(fn);
}

bool hasLogFunction() {
    return static_cast<bool>(logFunction());
}

void toolkitLogLine(eToolkitLogLevel level, std::string_view message) {
    if (logFunction())
        logFunction()(level, message);
}

} // namespace Vazarovizid
