// Joining the options with newlines must give back the input, less one final newline; read
// from a descriptor, the same options come back, unless the input holds a NUL byte, which is
// refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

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

    // Small inputs fit in the pipe whole, so the reader sees them as a script would send them.
    int fds[2];
    if (size > 32768 || ::pipe(fds) != 0)
        return 0;
    const bool written = ::write(fds[1], data, size) == ssize_t(size);
    ::close(fds[1]);
    const auto read = readDmenuOptions(fds[0]);
    ::close(fds[0]);
    if (!written)
        return 0;
    const bool hasNul = input.find('\0') != std::string_view::npos;
    if (read.ok() == hasNul || (read.ok() && *read != options))
        std::abort();
    return 0;
}
