#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>

namespace FinderBench {

// Resident memory in KiB from /proc/self/status ("VmRSS", "RssAnon", ...).
inline long statusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == field + ":") {
            in >> value;
            return value;
        }
        in.ignore(1 << 16, '\n');
    }
    return 0;
}

struct SMemory {
    long rss = 0;
    long anon = 0;
};

// Both measures after giving freed heap back, so only what is still held counts.
inline SMemory residentNow() {
    malloc_trim(0);
    return {statusKiB("VmRSS"), statusKiB("RssAnon")};
}

// Keeps the benchmarks off the user's files: caches and configuration go to a fresh directory.
inline void useScratchHome() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        return pattern;
    }();
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(variable, dir.c_str(), 1);
}

} // namespace FinderBench
