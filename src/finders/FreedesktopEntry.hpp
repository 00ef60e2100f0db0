#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/util/Result.hpp"

// Desktop files read the way desktops read them (finders:desktop_entry_rules = freedesktop):
// the key-file syntax through GLib, the [Desktop Entry] group only, escapes decoded, hidden
// entries left out, names in the user's language, desktop actions, and Exec lines split into
// argument vectors that no shell ever reads.
namespace FreedesktopEntry {

// What decides whether an entry is shown and in which language, read once per rescan.
struct SSurroundings {
    std::vector<std::string> localeVariants;  // most specific first (localeVariants())
    std::vector<std::string> currentDesktops; // XDG_CURRENT_DESKTOP, split at ':'
    std::string searchPath;                   // PATH, for TryExec
};

struct SAction {
    std::string label; // "Name: Action name"
    std::string exec;
    std::string icon;
    std::vector<std::string> searchStrings; // the entry's, then the action's own names
};

struct SEntry {
    std::string name; // localised where a translation exists
    std::string exec;
    std::string icon;
    bool terminal = false;
    // Localised Name, GenericName and Keywords, then the untranslated ones; not lower-cased.
    std::vector<std::string> searchStrings;
    std::vector<SAction> actions;
};

// The suffixes a localised key is looked up with, in the order the desktop entry format
// gives: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang. The codeset is ignored;
// "C", "POSIX" and the empty name give none.
std::vector<std::string> localeVariants(const std::string& locale);
// The surroundings of this process: `locale`'s variants, XDG_CURRENT_DESKTOP and PATH.
SSurroundings currentSurroundings(const std::string& locale);

// PATH, or the usual directories when it is unset.
std::string programSearchPath();
// Whether a TryExec value names an executable regular file: as a path when it holds a '/',
// else looked up in the ':'-separated `searchPath`.
bool isInstalled(const std::string& program, const std::string& searchPath);

// The entry of a desktop file's text, or nullopt with the reason (a file GLib rejects, no
// [Desktop Entry] group, not an application, hidden, no Name or Exec, an Exec line that gives
// no program). Actions without a Name or a startable Exec are left out.
Zudorozid::Result<SEntry> read(std::string_view text, const SSurroundings& surroundings);

// The values the field codes of an Exec line stand for at launch.
struct SFieldValues {
    std::string icon;     // %i: "--icon" and this, when not empty
    std::string name;     // %c
    std::string filePath; // %k
};

// An Exec value (escapes already decoded) split by its quoting rules into arguments: blanks
// separate them, double quotes group, and inside quotes a backslash takes the next '"', '`',
// '$' or '\' literally. Then the field codes: %f %F %u %U (no files are passed) and the
// deprecated or unknown ones are dropped, an argument made only of them with them; a lone %i
// becomes "--icon" and the icon; %c the name, %k the file's path, %% one '%'.
Zudorozid::Result<std::vector<std::string>> execArguments(std::string_view exec, const SFieldValues& values);
// Whether `exec` gives a program to start (execArguments succeeds, whatever the values).
bool startable(std::string_view exec);

// A setting such as "foot -e" or a launch prefix, split into words by shell rules (quotes and
// backslashes as a shell reads them; nothing is expanded). Empty on a quoting error.
std::vector<std::string> shellWords(const std::string& text);
// `words` quoted for a shell and joined with blanks, so the shell reads them back unchanged.
std::string shellJoin(const std::vector<std::string>& words);

} // namespace FreedesktopEntry
