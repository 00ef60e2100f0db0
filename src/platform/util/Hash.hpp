#pragma once

#include <cstdint>
#include <string_view>

namespace Zudorozid::Hash {

// Where a 64-bit FNV-1a hash starts.
inline constexpr uint64_t FNV1A64_OFFSET = 0xcbf29ce484222325ULL;

// Folds `bytes` into a running 64-bit FNV-1a hash: a short, stable name for arbitrary bytes
// (file names made from displays, paths and the like). Not for anything an attacker picks
// to collide.
constexpr uint64_t fnv1a64(std::string_view bytes, uint64_t hash = FNV1A64_OFFSET) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace Zudorozid::Hash
