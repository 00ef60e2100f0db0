#include "ipc/SocketPath.hpp"

#include <cstdlib>
#include <fmt/format.h>

#include "platform/util/Hash.hpp"

std::optional<std::string> getSocketPath(const std::string& waylandDisplay) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return std::nullopt;
    return fmt::format("{}/.tessaly-{:016x}.sock", runtime, Zudorozid::Hash::fnv1a64(waylandDisplay));
}
