// Joining the options with newlines must give back the input, less one final newline.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/CommandLine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto options = splitDmenuInput(input);
    std::string joined;
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].find('\n') != std::string::npos)
            std::abort();
        if (i > 0)
            joined += '\n';
        joined += options[i];
    }
    std::string_view expected = input;
    if (expected.ends_with('\n'))
        expected.remove_suffix(1);
    if (joined != expected)
        std::abort();
    return 0;
}
