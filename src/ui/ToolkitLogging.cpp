/*
 * Installs, once per process, a callback that hands each toolkit line to the program's log, where
 * levels other than error and warning become TRACE.
 */
#include "ui/ToolkitLogging.hpp"

#include <mutex>

#include "core/Log.hpp"
#include "platform/toolkit/ToolkitLog.hpp"

void routeToolkitLog() {
    static std::once_flag routed;
    std::call_once(routed, [] {
        Vazarovizid::setLogFunction([](Vazarovizid::eToolkitLogLevel level, std::string_view message) {
            Log::eLogLevel ours = Log::TRACE;
            if (level == Vazarovizid::TOOLKIT_ERR)
                ours = Log::ERR;
            else if (level == Vazarovizid::TOOLKIT_WARN)
                ours = Log::WARN;
            // The message is an argument, not the format, so braces in it are printed as they are.
            Log::log(ours, "{}", message);
        });
    });
}
