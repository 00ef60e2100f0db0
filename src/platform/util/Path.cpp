#include "platform/util/Path.hpp"

#include <cstdlib>
#include <sys/stat.h>

#include "platform/util/CConstVarList.hpp"

namespace Zudorozid::Path {

namespace {

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v)
        return std::nullopt;
    return std::string(v);
}

} // namespace

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::pair<std::optional<std::string>, std::vector<std::string>> findConfig(const std::string& programName) {
    std::vector<std::string> bases;
    if (auto home = env("XDG_CONFIG_HOME"))
        bases.push_back(*home);
    else if (auto h = env("HOME"))
        bases.push_back(*h + "/.config");

    const std::string dirs = env("XDG_CONFIG_DIRS").value_or("/etc/xdg");
    for (const auto piece : String::CConstVarList(dirs, 0, ':', true))
        bases.emplace_back(piece);

    std::vector<std::string> candidates;
    for (const auto& base : bases) {
        std::string candidate = base + "/" + programName + "/" + programName + ".conf";
        candidates.push_back(candidate);
        if (isRegularFile(candidate))
            return {candidate, candidates};
    }
    return {std::nullopt, candidates};
}

} // namespace Zudorozid::Path
