/*
 * Builds each output line whole in memory, then pushes it straight to the standard output
 * descriptor through one shared loop, which gives up silently on a write error.
 */
#include "core/Log.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace Log {

namespace {

constexpr std::string_view LEVEL_NAMES[] = {"TRACE", "INFO", "LOG", "WARN", "ERR", "CRITICAL"};

void writeAll(std::string_view bytes) {
    // Bytes still held by stdio would otherwise show up after the ones written directly below.
    if (isatty(STDOUT_FILENO))
        std::fflush(stdout);
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // closed pipe, full disk: the line is dropped
        }
        // A write may be partial: with 4 of 10 bytes taken, the loop goes round for the other 6.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

} // namespace

void emitLine(eLogLevel level, std::string_view message) {
    const std::string_view name = level <= CRITICAL ? LEVEL_NAMES[level] : "?";
    std::string line;
    // The 4 covers "[", "] " and the newline.
    line.reserve(name.size() + message.size() + 4);
    line += '[';
    line += name;
    line += "] ";
    line += message;
    line += '\n';
    writeAll(line);
}

void writeLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line += text;
    line += '\n';
    writeAll(line);
}

void writeRaw(std::string_view bytes) {
    writeAll(bytes);
}

} // namespace Log
