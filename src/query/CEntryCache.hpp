#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// How often the user picked each entry of one finder, kept across runs in
// "<data dir>/tessaly/<name>.cache": one key per line, one line per use, oldest first, at most
// 512 lines. Main thread only. Instances on other displays may share the file: a save takes a
// lock on a side file, re-reads the file and adds its own new uses to what is there, so no
// writer's uses are lost.
class CEntryCache {
public:
    explicit CEntryCache(const std::string& name);

    // Number of recorded uses of `key`; 0 for a key never seen.
    uint32_t getCount(const std::string& key) const;
    // Counts one use of `key` and rewrites the file (unless "cache:enabled" is off).
    void recordUse(const std::string& key);
    // Full path of the cache file; empty when there is nowhere to keep it.
    const std::string& path() const;

    // The file never holds more uses than this, and no more is read from it.
    static constexpr size_t MAX_LINES = 512;
    // Bytes read from the end of the file at most (512 ordinary lines take a few KiB).
    static constexpr size_t MAX_READ_BYTES = 1u << 20;
    // A temporary file of ours this old is left from a save that never finished.
    static constexpr int STALE_TEMPORARY_SECONDS = 60;

private:
    // The last MAX_LINES lines of the file; nothing when it cannot be read.
    std::optional<std::vector<std::string>> readLines() const;
    void read();
    void save();
    void removeStaleTemporaries() const;

    std::unordered_map<std::string, uint32_t> m_counts;
    // The file's lines as last read or written, and the uses of this run not written yet.
    std::vector<std::string> m_history;
    std::vector<std::string> m_unsaved;
    std::string m_path;
};
