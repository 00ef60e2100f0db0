#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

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

// The scratch directory of this run; created on first use, never freed, so the clean-up at
// exit still finds its name after the static destructors.
inline std::string*& scratchDirectory() {
    static std::string* dir = nullptr;
    return dir;
}

inline void removeScratchHome() {
    if (std::string* dir = scratchDirectory()) {
        std::error_code ignored;
        std::filesystem::remove_all(*dir, ignored);
    }
}

// Keeps the benchmarks off the user's files: caches and configuration go to a fresh directory,
// removed at exit (binaries ending with _exit call removeScratchHome themselves).
inline void useScratchHome() {
    if (!scratchDirectory()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        scratchDirectory() = new std::string(pattern);
        std::atexit(removeScratchHome);
    }
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(variable, scratchDirectory()->c_str(), 1);
}

// Lines like `find / | tessaly --dmenu`: paths of 3 to 9 components from a small vocabulary,
// about 70 bytes each, as the side-by-side harness feeds.
inline std::vector<std::string> makePaths(size_t count) {
    static const char* const PARTS[] = {"usr",    "lib",     "share", "python3",  "dist-packages", "google",  "cloud",
                                        "sdk",    "surface", "var",   "machines", "root3",         "include", "c++",
                                        "locale", "man",     "icons", "Adwaita",  "__pycache__",   "tests",   "x86_64"};
    static const char* const ENDS[] = {".py", ".pyc", ".h", ".mo", ".png", ".gz", ".yaml", ".cmake", ""};
    std::vector<std::string> paths;
    paths.reserve(count);
    uint64_t state = 42;
    const auto next = [&state](uint64_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % bound;
    };
    for (size_t i = 0; i < count; ++i) {
        std::string path;
        for (uint64_t k = 3 + next(7); k > 0; --k)
            path += std::string("/") + PARTS[next(std::size(PARTS))];
        path += "_" + std::to_string(i) + ENDS[next(std::size(ENDS))];
        paths.push_back(std::move(path));
    }
    return paths;
}

} // namespace FinderBench
