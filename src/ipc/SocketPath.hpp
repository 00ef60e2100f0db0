#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "$XDG_RUNTIME_DIR/.tessaly-<hash of the display>.sock"; none without a runtime directory.
std::optional<std::string> getSocketPath(const std::string& waylandDisplay);
