/*
 * Resolves base directories from the environment at each call; nothing is cached, so a later
 * change to a variable is seen. Single directories go through homeOr, which falls back to a path
 * below HOME, and lists go through dirList, which falls back to fixed defaults. Both read through
 * variable, the one place that decides whether an empty value counts.
 */
#include "platform/util/Xdg.hpp"

#include <cstdlib>
#include <filesystem>

#include "platform/util/CConstVarList.hpp"

namespace Zudorozid::Xdg {

namespace {

std::optional<std::string> variable(const char* name, eEmpty empty) {
    const char* value = std::getenv(name);
    if (!value || (!*value && empty == eEmpty::UNSET))
        return std::nullopt;
    // Copied, because a later setenv may invalidate the pointer getenv returned.
    return std::string(value);
}

std::optional<std::string> homeOr(const char* name, eEmpty empty, const char* belowHome, eEmpty emptyHome) {
    if (auto value = variable(name, empty))
        return value;
    if (const auto base = home(emptyHome))
        return (std::filesystem::path(*base) / belowHome).string();
    return std::nullopt;
}

std::vector<std::string> dirList(const char* name, eEmpty empty, std::vector<std::string> defaults) {
    // Under UNSET an empty value is already nullopt here, so it takes the defaults.
    const auto value = variable(name, empty);
    if (!value)
        return defaults;
    std::vector<std::string> dirs;
    for (const auto piece : String::CConstVarList(*value, 0, ':', empty == eEmpty::UNSET))
        dirs.emplace_back(piece);
    return dirs;
}

} // namespace

std::optional<std::string> home(eEmpty empty) {
    return variable("HOME", empty);
}

std::optional<std::string> dataHome(eEmpty empty, eEmpty emptyHome) {
    return homeOr("XDG_DATA_HOME", empty, ".local/share", emptyHome);
}

std::vector<std::string> dataDirs(eEmpty empty) {
    return dirList("XDG_DATA_DIRS", empty, {"/usr/local/share", "/usr/share"});
}

std::optional<std::string> configHome() {
    return homeOr("XDG_CONFIG_HOME", eEmpty::UNSET, ".config", eEmpty::UNSET);
}

std::vector<std::string> configDirs() {
    return dirList("XDG_CONFIG_DIRS", eEmpty::UNSET, {"/etc/xdg"});
}

std::optional<std::string> runtimeDir() {
    return variable("XDG_RUNTIME_DIR", eEmpty::UNSET);
}

} // namespace Zudorozid::Xdg
