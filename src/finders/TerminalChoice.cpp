/*
 * Finds the words that run a command in a terminal by trying the user's own choice first and then
 * a fixed list, checking each program against the search path.
 */
#include "finders/TerminalChoice.hpp"

#include "finders/FreedesktopEntry.hpp"

namespace TerminalChoice {

namespace {

struct SKnownTerminal {
    const char* program;
    std::vector<std::string> runCommand; // what comes between the program and the command
};

const std::vector<SKnownTerminal>& knownTerminals() {
    // The order is the order of preference. For wezterm the resulting words are wezterm, start,
    // --.
    static const std::vector<SKnownTerminal> terminals = {
        {"xdg-terminal-exec", {}},    {"foot", {}},
        {"alacritty", {"-e"}},        {"kitty", {}},
        {"wezterm", {"start", "--"}}, {"gnome-terminal", {"--"}},
        {"konsole", {"-e"}},          {"xterm", {"-e"}},
    };
    return terminals;
}

} // namespace

std::optional<std::vector<std::string>> findTerminal(const char* terminalVariable, const std::string& searchPath) {
    if (terminalVariable && *terminalVariable) {
        auto words = FreedesktopEntry::shellWords(terminalVariable);
        // Blank or badly quoted text gives no words, so emptiness is tested before front(). A
        // program that is not installed falls through to the known terminals.
        if (!words.empty() && FreedesktopEntry::isInstalled(words.front(), searchPath)) {
            words.emplace_back("-e");
            return words;
        }
    }
    for (const auto& known : knownTerminals()) {
        if (!FreedesktopEntry::isInstalled(known.program, searchPath))
            continue;
        std::vector<std::string> words{known.program};
        words.insert(words.end(), known.runCommand.begin(), known.runCommand.end());
        return words;
    }
    return std::nullopt;
}

} // namespace TerminalChoice
