// Any index.theme must be read without crashing, give only folders with a size and without
// "..", and give sizes the lookup can measure distances with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/toolkit/IconThemeIndex.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Vazarovizid;
    const auto index = IconThemeIndex::parseIndexTheme(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& [name, proto] : index.dirs) {
        if (name.empty() || name.find("..") != std::string::npos || proto.size <= 0 || proto.scale < 1 ||
            proto.size > (1 << 16) || proto.scale > 64)
            std::abort();
        for (const int pixels : {16, 24, 48, 256})
            (void)proto.distance(pixels);
    }
    for (const auto& parent : index.inherits)
        if (parent.empty())
            std::abort();
    return 0;
}
