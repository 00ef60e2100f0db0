#include "ipc/SocketPath.hpp"

#include <cstdlib>
#include <fmt/format.h>

uint64_t fnv1a64(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::optional<std::string> getSocketPath(const std::string& waylandDisplay) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return std::nullopt;
    return fmt::format("{}/.tessaly-{:016x}.sock", runtime, fnv1a64(waylandDisplay));
}
