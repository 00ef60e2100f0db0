#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// 64-bit FNV-1a over the bytes of `text`.
uint64_t fnv1a64(std::string_view text);

// "$XDG_RUNTIME_DIR/.tessaly-<hash of the display>.sock"; none without a runtime directory.
std::optional<std::string> getSocketPath(const std::string& waylandDisplay);
