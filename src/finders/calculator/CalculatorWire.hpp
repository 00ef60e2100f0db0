#pragma once

// The bytes between the launcher and its calculator process over their socket pair. Every
// number is a little-endian u32, every text a u32 length and its bytes.
//
//   process -> launcher, once: u8 READY, or u8 FAILED and a text (why the module did not load)
//   CALCULATE:        u8 kind, u32 time limit (ms), text   -> text result, u8 retire (1: start
//                     a new process for the next request), u32 count, that many texts (the
//                     library's messages)
//   FUNCTION_ACTIVE:  u8 kind, text name                    -> u8 0/1

#include <cerrno>
#include <cstdint>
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

// A u32 and a text read with `readExact(char* out, size_t size) -> bool`, which either end
// provides (the launcher's bounded by a deadline, the process's blocking).
template <typename FReadExact>
bool readU32With(FReadExact&& readExact, uint32_t& v) {
    char bytes[4];
    if (!readExact(bytes, 4))
        return false;
    v = decodeU32(bytes);
    return true;
}

template <typename FReadExact>
bool readTextWith(FReadExact&& readExact, std::string& text) {
    uint32_t size = 0;
    if (!readU32With(readExact, size) || size > MAX_TEXT)
        return false;
    text.resize(size);
    return readExact(text.data(), size);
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
