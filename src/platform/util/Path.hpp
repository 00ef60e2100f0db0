#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Zudorozid::Path {

// Finds "<name>/<name>.conf": $XDG_CONFIG_HOME (else $HOME/.config), then each entry of
// $XDG_CONFIG_DIRS (default /etc/xdg). The first regular file found wins.
// Second member: every candidate looked at, in order.
std::pair<std::optional<std::string>, std::vector<std::string>> findConfig(const std::string& programName);

// Whether `path` names a regular file, following symlinks.
bool isRegularFile(const std::string& path);
// True when `path` names a directory (links followed).
bool isDirectory(const std::string& path);

} // namespace Zudorozid::Path
