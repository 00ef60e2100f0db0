// Any usage cache file must be read without crashing, and count at most the uses the file is
// allowed to keep, each one a line of the file's end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "query/CEntryCache.hpp"
#include "support/CTempDir.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CTempDir* dir = [] {
        // Memory-backed when there is one: every input is a file write and read.
        if (std::filesystem::is_directory("/dev/shm"))
            ::setenv("TMPDIR", "/dev/shm", 1);
        auto* d = new CTempDir();
        ::setenv("XDG_DATA_HOME", d->path().c_str(), 1);
        std::filesystem::create_directories(d->path() / "tessaly");
        return d;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(dir->path() / "tessaly" / "fuzz.cache", std::ios::binary | std::ios::trunc) << text;

    const CEntryCache cache("fuzz");
    // Each distinct line once: their counts add up to the uses kept, at most MAX_LINES, and to
    // all of the lines of a small file.
    std::set<std::string> distinct;
    size_t lines = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        distinct.insert(text.substr(start, end - start));
        ++lines;
        start = end + 1;
    }
    size_t counted = 0;
    for (const auto& line : distinct)
        counted += cache.getCount(line);
    if (counted > CEntryCache::MAX_LINES)
        std::abort();
    if (text.size() < CEntryCache::MAX_READ_BYTES && counted != std::min(lines, CEntryCache::MAX_LINES))
        std::abort();
    return 0;
}
