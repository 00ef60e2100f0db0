#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The base directories of the XDG rules, read from the environment. Homes are joined as paths
// ("/home/u/" and "/home/u" give the same "/home/u/.local/share").
namespace Zudorozid::Xdg {

// How a variable set to the empty string counts. The rules say: as unset. Callers that have
// always read it otherwise pass SET and say why.
enum class eEmpty : uint8_t { UNSET, SET };

// $HOME, or nullopt.
std::optional<std::string> home(eEmpty empty = eEmpty::UNSET);
// $XDG_DATA_HOME, else $HOME/.local/share, else nullopt. `empty` is how an empty
// XDG_DATA_HOME counts, `emptyHome` how an empty HOME does (".local/share" when it counts).
std::optional<std::string> dataHome(eEmpty empty = eEmpty::UNSET, eEmpty emptyHome = eEmpty::UNSET);
// $XDG_DATA_DIRS split at ':', else /usr/local/share and /usr/share. Under UNSET an empty value
// gives the defaults and empty entries are dropped; under SET both stay (as "").
std::vector<std::string> dataDirs(eEmpty empty = eEmpty::UNSET);
// $XDG_CONFIG_HOME, else $HOME/.config, else nullopt (empty values count as unset).
std::optional<std::string> configHome();
// $XDG_CONFIG_DIRS split at ':' without empty entries, else /etc/xdg.
std::vector<std::string> configDirs();
// $XDG_RUNTIME_DIR, or nullopt when it is unset or empty.
std::optional<std::string> runtimeDir();

} // namespace Zudorozid::Xdg
