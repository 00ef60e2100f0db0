#pragma once

// The bytes between the launcher and its calculator process over their socket pair. Every
// number is a little-endian u32, every text a u32 length and its bytes.
//
//   process -> launcher, once: u8 READY, or u8 FAILED and a text (why the module did not load)
//   CALCULATE:        u8 kind, u32 time limit (ms), text   -> text result, u8 retire (1: start
//                     a new process for the next request), u32 count, that many texts (the
//                     library's messages)
//   FUNCTION_ACTIVE:  u8 kind, text name                    -> u8 0/1

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace CalculatorWire {

enum eStart : uint8_t { READY = 1, FAILED = 2 };
enum eRequest : uint8_t { CALCULATE = 1, FUNCTION_ACTIVE = 2 };

// No text crosses larger than this; a longer one means the stream is broken.
constexpr uint32_t MAX_TEXT = 16u << 20;

inline void appendU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i) & 0xff));
}

inline void appendText(std::string& out, std::string_view text) {
    appendU32(out, uint32_t(text.size()));
    out.append(text);
}

inline uint32_t decodeU32(const char* bytes) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(bytes[i])) << (8 * i);
    return v;
}

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point NO_DEADLINE = Clock::time_point::max();

// Reads exactly `size` bytes, before `deadline` unless there is none (the process waits for
// the launcher as long as it takes); false on timeout, end of stream or error.
inline bool readExact(int fd, char* out, size_t size, Clock::time_point deadline = NO_DEADLINE) {
    while (size > 0) {
        int wait = -1;
        if (deadline != NO_DEADLINE) {
            // Only past the deadline counts as too late (the launcher tells a late answer from
            // a death by the clock), so the wait is rounded up.
            const auto now = Clock::now();
            if (now >= deadline)
                return false;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            wait = int(std::min<long long>(left, 1 << 30));
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(fd, out, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= size_t(n);
    }
    return true;
}

inline bool readU32(int fd, uint32_t& v, Clock::time_point deadline = NO_DEADLINE) {
    char bytes[4];
    if (!readExact(fd, bytes, 4, deadline))
        return false;
    v = decodeU32(bytes);
    return true;
}

inline bool readText(int fd, std::string& text, Clock::time_point deadline = NO_DEADLINE) {
    uint32_t size = 0;
    if (!readU32(fd, size, deadline) || size > MAX_TEXT)
        return false;
    text.resize(size);
    return readExact(fd, text.data(), size, deadline);
}

// Writes everything; false when the other end is gone. No SIGPIPE.
inline bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

} // namespace CalculatorWire
