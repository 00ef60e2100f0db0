#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The pieces of the application walk that need no finder: where the application directories
// are, how a desktop file is read, and which links lie on the way to a directory.
namespace DesktopScanning {

// Directory path -> names of the symbolic links in it that lie on the way to a configured
// application directory.
using CLinkParents = std::map<std::string, std::set<std::string>>;

// The application directories from XDG_DATA_HOME / HOME and XDG_DATA_DIRS, highest
// priority first, not de-duplicated.
std::vector<std::string> buildDesktopDirs();
// The value of `key` in trimmed desktop-file text, or empty. A deliberately small reader:
// a key counts only after a line feed, "key " is preferred over "key=", and the first
// occurrence wins whatever group it stands in.
std::string findValue(std::string_view text, std::string_view key);
// The path relative to its application directory (written with "/") with "/" turned into "-".
std::string desktopFileId(std::string relative);
// Links met on the way to each directory of `dirs`, at most 40 hops per directory.
CLinkParents collectLinkParents(const std::vector<std::string>& dirs);

} // namespace DesktopScanning
