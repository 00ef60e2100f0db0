#pragma once

#include <fmt/format.h>
#include <functional>
#include <string_view>
#include <utility>

namespace Vazarovizid {

enum eToolkitLogLevel {
    TOOLKIT_TRACE,
    TOOLKIT_WARN,
    TOOLKIT_ERR,
};

// The toolkit writes nothing itself; the program routes these lines into its own log.
void setLogFunction(std::function<void(eToolkitLogLevel, std::string_view)> fn);
bool hasLogFunction();
void toolkitLogLine(eToolkitLogLevel level, std::string_view message);

// Formats only when someone listens.
template <typename... Args>
void toolkitLog(eToolkitLogLevel level, fmt::format_string<Args...> format, Args&&... args) {
    if (hasLogFunction())
        toolkitLogLine(level, fmt::format(format, std::forward<Args>(args)...));
}

} // namespace Vazarovizid
