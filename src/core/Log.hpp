#pragma once

#include <atomic>
#include <cstdint>
#include <fmt/format.h>
#include <string_view>
#include <utility>

namespace Log {

enum eLogLevel : uint8_t {
    TRACE = 0,
    INFO,
    LOG,
    WARN,
    ERR,
    CRITICAL,
};

// Set by the command line before any other thread logs; --quiet wins over --verbose.
inline std::atomic<bool> quiet = false;
inline std::atomic<bool> verbose = false;

// Writes "[LEVEL] message\n" as one write on standard output.
void emitLine(eLogLevel level, std::string_view message);

// Writes `text` plus a newline as one write, flushing stdio first when standard output is a
// terminal. Used for the program's own answers (the picked option), never suppressed.
void writeLine(std::string_view text);

// Writes raw bytes to standard output; a failed write is dropped.
void writeRaw(std::string_view bytes);

inline bool shouldLog(eLogLevel level) {
    if (level == TRACE && !verbose.load(std::memory_order_relaxed))
        return false;
    return !quiet.load(std::memory_order_relaxed);
}

template <typename... Args>
void log(eLogLevel level, fmt::format_string<Args...> format, Args&&... args) {
    if (!shouldLog(level))
        return;
    emitLine(level, fmt::format(format, std::forward<Args>(args)...));
}

} // namespace Log
