#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// How often the user picked each entry of one finder, kept across runs in
// "<data dir>/tessaly/<name>.cache": one key per line, one line per use, oldest first, at most
// 512 lines. Main thread only; there is no lock.
class CEntryCache {
public:
    explicit CEntryCache(const std::string& name);

    // Number of recorded uses of `key`; 0 for a key never seen.
    uint32_t getCount(const std::string& key) const;
    // Counts one use of `key` and rewrites the file (unless "cache:enabled" is off).
    void recordUse(const std::string& key);
    // Full path of the cache file; empty when there is nowhere to keep it.
    const std::string& path() const;

    // The file never holds more uses than this.
    static constexpr size_t MAX_LINES = 512;

private:
    void read();
    void save();

    std::unordered_map<std::string, uint32_t> m_counts;
    std::vector<std::string> m_history;
    std::string m_path;
};
