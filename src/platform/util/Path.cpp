/*
 * Locates a program's configuration file by probing the XDG directories from highest to lowest
 * precedence, with stat-based tests that count a failing stat as false.
 */
#include "platform/util/Path.hpp"

#include <sys/stat.h>

#include "platform/util/Xdg.hpp"

namespace Zudorozid::Path {

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::pair<std::optional<std::string>, std::vector<std::string>> findConfig(const std::string& programName) {
    std::vector<std::string> bases = Xdg::configDirs();
    // The user's directory goes in front so that its file wins over a system-wide one.
    if (auto home = Xdg::configHome())
        bases.insert(bases.begin(), std::move(*home));

    std::vector<std::string> candidates;
    for (const auto& base : bases) {
        std::string candidate = base + "/" + programName + "/" + programName + ".conf";
        // Recorded before the test, so on success the match is the last entry.
        candidates.push_back(candidate);
        if (isRegularFile(candidate))
            return {candidate, candidates};
    }
    return {std::nullopt, candidates};
}

} // namespace Zudorozid::Path
