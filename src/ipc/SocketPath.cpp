/*
 * Derives one socket path per display; hashing keeps slashes or odd characters of the display name
 * out of the file name.
 */
#include "ipc/SocketPath.hpp"

#include <fmt/format.h>

#include "platform/util/Hash.hpp"
#include "platform/util/Xdg.hpp"

std::optional<std::string> getSocketPath(const std::string& waylandDisplay) {
    const auto runtime = Zudorozid::Xdg::runtimeDir();
    if (!runtime)
        return std::nullopt;
    return fmt::format("{}/.tessaly-{:016x}.sock", *runtime, Zudorozid::Hash::fnv1a64(waylandDisplay));
}
