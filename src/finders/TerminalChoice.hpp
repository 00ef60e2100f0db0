#pragma once

#include <optional>
#include <string>
#include <vector>

// Which terminal runs an application whose desktop file says Terminal=true.
namespace TerminalChoice {

// The value of finders:desktop_terminal that asks for a terminal to be found at launch time.
inline constexpr const char* AUTO = "auto";

// The words put in front of a command to run it in a terminal, found at launch time: $TERMINAL
// (split by shell rules, then "-e") when its program is installed, else xdg-terminal-exec, else
// the first installed of foot, alacritty, kitty, wezterm, gnome-terminal, konsole and xterm,
// each with its own "run this command" argument. nullopt when none is installed.
// `terminalVariable` is $TERMINAL (null when unset); programs are looked up in `searchPath`.
std::optional<std::vector<std::string>> findTerminal(const char* terminalVariable, const std::string& searchPath);

} // namespace TerminalChoice
