/*
 * Turns desktop file text into a launcher entry, and Exec lines into argument vectors. GLib parses
 * the key file; read() first rejects text that is malformed, not an application or hidden on this
 * desktop, then gathers names, search strings and actions. read() takes locale variants, current
 * desktops and search path from an SSurroundings, which currentSurroundings() fills from the
 * environment. The Exec value stays unexpanded in the entry, since read() only checks that it
 * gives a program; execArguments() fills in the field codes once their values are known.
 * shellWords() and shellJoin() convert between word lists and shell text.
 */
#include "finders/FreedesktopEntry.hpp"

#include <algorithm>
#include <cstdlib>
#include <glib.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/util/CI18nEngine.hpp"

using Zudorozid::Err;
using Zudorozid::Result;

namespace FreedesktopEntry {

namespace {

constexpr const char* MAIN_GROUP = "Desktop Entry";
// The trailing blank is part of the group name: id "new-window" gives "Desktop Action new-window".
constexpr const char* ACTION_GROUP_PREFIX = "Desktop Action ";
constexpr const char* DEFAULT_SEARCH_PATH = "/usr/local/bin:/usr/bin:/bin";

// Frees the key file on each of the early returns in read().
struct SKeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using CKeyFile = std::unique_ptr<GKeyFile, SKeyFileDeleter>;

// Keeps empty pieces: "a::b" gives "a", "" and "b", and an empty text gives one empty piece.
// Callers decide what an empty piece means.
std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        // At the last piece find() gives npos, which min() turns into the text's size; start then
        // becomes size + 1 and ends the loop.
        const size_t end = std::min(text.find(separator, start), text.size());
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The decoded string value, or empty when the key is missing or not valid UTF-8.
std::string stringValue(GKeyFile* file, const char* group, const std::string& key) {
    gchar* value = g_key_file_get_string(file, group, key.c_str(), nullptr);
    if (!value)
        return {};
    std::string out(value);
    g_free(value);
    return out;
}

std::vector<std::string> listValue(GKeyFile* file, const char* group, const std::string& key) {
    gsize length = 0;
    gchar** values = g_key_file_get_string_list(file, group, key.c_str(), &length, nullptr);
    std::vector<std::string> out;
    // A missing key gives a null array, which the condition skips and g_strfreev() accepts. Empty
    // items are dropped.
    for (gsize i = 0; values && i < length; ++i)
        if (values[i][0] != '\0')
            out.emplace_back(values[i]);
    g_strfreev(values);
    return out;
}

bool booleanValue(GKeyFile* file, const char* group, const char* key) {
    // A missing key or a value that is not a boolean counts as false.
    return g_key_file_get_boolean(file, group, key, nullptr) != FALSE;
}

// The key's translation for the first variant that has one, else empty.
std::string localisedValue(GKeyFile* file, const char* group, const std::string& key,
                           const std::vector<std::string>& variants) {
    // An empty translation counts as none, so the search goes on to the next, less specific
    // variant.
    for (const auto& variant : variants)
        if (std::string value = stringValue(file, group, key + "[" + variant + "]"); !value.empty())
            return value;
    return {};
}

std::vector<std::string> localisedList(GKeyFile* file, const char* group, const std::string& key,
                                       const std::vector<std::string>& variants) {
    // The first variant with a non-empty list wins whole; lists of different variants are not
    // merged.
    for (const auto& variant : variants)
        if (auto values = listValue(file, group, key + "[" + variant + "]"); !values.empty())
            return values;
    return {};
}

void addDistinct(std::vector<std::string>& list, const std::string& value) {
    // The first occurrence keeps its place, so the order of the calls is the order of the list.
    // The comparison is case-sensitive.
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

bool anyCurrent(const std::vector<std::string>& desktops, const std::vector<std::string>& current) {
    for (const auto& d : desktops)
        if (std::find(current.begin(), current.end(), d) != current.end())
            return true;
    return false;
}

// The reason an entry is not shown, or empty.
std::string hiddenBecause(GKeyFile* file, const SSurroundings& surroundings) {
    if (booleanValue(file, MAIN_GROUP, "Hidden"))
        return "Hidden";
    if (booleanValue(file, MAIN_GROUP, "NoDisplay"))
        return "NoDisplay";
    if (const std::string tryExec = stringValue(file, MAIN_GROUP, "TryExec");
        !tryExec.empty() && !isInstalled(tryExec, surroundings.searchPath))
        return "TryExec " + tryExec + " not installed";
    // The key's presence has to be tested: without the key the entry shows everywhere, but a key
    // that names no current desktop hides it, even when its list is empty. With no current desktop
    // known, an entry with OnlyShowIn is always hidden.
    if (g_key_file_has_key(file, MAIN_GROUP, "OnlyShowIn", nullptr) &&
        !anyCurrent(listValue(file, MAIN_GROUP, "OnlyShowIn"), surroundings.currentDesktops))
        return "OnlyShowIn";
    // No presence test here, because a missing list matches nothing.
    if (anyCurrent(listValue(file, MAIN_GROUP, "NotShowIn"), surroundings.currentDesktops))
        return "NotShowIn";
    return {};
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    // Directories usually carry the execute bit too, so access() alone would accept them. stat()
    // follows symbolic links, so a link to a program counts.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

std::vector<std::string> localeVariants(const std::string& locale) {
    const Zudorozid::I18n::CI18nLocale parsed(locale);
    const std::string& lang = parsed.language();
    if (lang.empty() || lang == "C" || lang == "POSIX")
        return {};
    const std::string& country = parsed.territory();
    const std::string& modifier = parsed.modifier();
    std::vector<std::string> out;
    // With language "de", territory "AT" and modifier "euro" the list is de_AT@euro, de_AT,
    // de@euro, de. Lookups stop at the first hit, so the order must stay from specific to general.
    if (!country.empty() && !modifier.empty())
        out.push_back(lang + "_" + country + "@" + modifier);
    if (!country.empty())
        out.push_back(lang + "_" + country);
    if (!modifier.empty())
        out.push_back(lang + "@" + modifier);
    out.push_back(lang);
    return out;
}

SSurroundings currentSurroundings(const std::string& locale) {
    SSurroundings s;
    s.localeVariants = localeVariants(locale);
    if (const char* desktops = getenv("XDG_CURRENT_DESKTOP"))
        for (auto& d : splitAt(desktops, ':'))
            if (!d.empty())
                s.currentDesktops.push_back(std::move(d));
    s.searchPath = programSearchPath();
    return s;
}

std::string programSearchPath() {
    const char* path = getenv("PATH");
    // Only an unset PATH gets the default; one that is set but empty is returned as it is.
    return path ? path : DEFAULT_SEARCH_PATH;
}

bool isInstalled(const std::string& program, const std::string& searchPath) {
    if (program.find('/') != std::string::npos)
        return isExecutableFile(program);
    // An empty piece of the search path means the current directory, as it does when a program is
    // started through PATH.
    for (const auto& dir : splitAt(searchPath, ':'))
        if (isExecutableFile((dir.empty() ? std::string(".") : dir) + "/" + program))
            return true;
    return false;
}

Result<SEntry> read(std::string_view text, const SSurroundings& surroundings) {
    CKeyFile file(g_key_file_new());
    GError* error = nullptr;
    // Without G_KEY_FILE_KEEP_TRANSLATIONS GLib drops the translations that don't fit the
    // process's own locale, and lookups by surroundings.localeVariants could miss. The length is
    // passed, so the text needs no terminating null.
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_KEEP_TRANSLATIONS, &error)) {
        std::string message = error ? error->message : "not a key file";
        g_clear_error(&error);
        return Err(message);
    }
    GKeyFile* f = file.get();
    if (!g_key_file_has_group(f, MAIN_GROUP))
        return Err("no [Desktop Entry] group");
    if (stringValue(f, MAIN_GROUP, "Type") != "Application")
        return Err("not an application");
    if (std::string reason = hiddenBecause(f, surroundings); !reason.empty())
        return Err("hidden (" + reason + ")");

    const auto& variants = surroundings.localeVariants;
    const std::string name = stringValue(f, MAIN_GROUP, "Name");
    SEntry entry;
    entry.exec = stringValue(f, MAIN_GROUP, "Exec");
    // The untranslated Name is required even when a translation exists.
    if (name.empty() || entry.exec.empty())
        return Err("no Name or Exec");
    if (!startable(entry.exec))
        return Err("Exec does not split into a program and its arguments");
    const std::string localName = localisedValue(f, MAIN_GROUP, "Name", variants);
    entry.name = localName.empty() ? name : localName;
    entry.icon = stringValue(f, MAIN_GROUP, "Icon");
    entry.terminal = booleanValue(f, MAIN_GROUP, "Terminal");

    auto& search = entry.searchStrings;
    // Translated strings go in first. With Name=Files and Name[de]=Dateien the list starts with
    // "Dateien" and gets "Files" further down; without a translation entry.name is already "Files"
    // and the later call adds nothing.
    addDistinct(search, entry.name);
    addDistinct(search, localisedValue(f, MAIN_GROUP, "GenericName", variants));
    for (const auto& k : localisedList(f, MAIN_GROUP, "Keywords", variants))
        addDistinct(search, k);
    addDistinct(search, name);
    addDistinct(search, stringValue(f, MAIN_GROUP, "GenericName"));
    for (const auto& k : listValue(f, MAIN_GROUP, "Keywords"))
        addDistinct(search, k);

    for (const auto& id : listValue(f, MAIN_GROUP, "Actions")) {
        const std::string group = ACTION_GROUP_PREFIX + id;
        // An id listed in Actions without a group of its own is skipped; the entry itself stays
        // valid.
        if (!g_key_file_has_group(f, group.c_str()))
            continue;
        SAction action;
        const std::string actionName = stringValue(f, group.c_str(), "Name");
        const std::string localAction = localisedValue(f, group.c_str(), "Name", variants);
        action.exec = stringValue(f, group.c_str(), "Exec");
        if (actionName.empty() || action.exec.empty() || !startable(action.exec))
            continue;
        action.label = entry.name + ": " + (localAction.empty() ? actionName : localAction);
        action.icon = stringValue(f, group.c_str(), "Icon");
        if (action.icon.empty())
            action.icon = entry.icon;
        // Copied once the entry's list is complete, so an action is also found by its
        // application's names and keywords.
        action.searchStrings = search;
        addDistinct(action.searchStrings, localAction);
        addDistinct(action.searchStrings, actionName);
        entry.actions.push_back(std::move(action));
    }
    return entry;
}

namespace {

// The Exec value's arguments, quotes removed, field codes still in them.
Result<std::vector<std::string>> splitExec(std::string_view exec) {
    std::vector<std::string> args;
    std::string current;
    // inArgument is kept apart from current because "" is an argument although it has no
    // characters.
    bool inArgument = false, inQuotes = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            // Inside quotes \$ gives $, while \n keeps its backslash and both characters. Outside
            // quotes a backslash is an ordinary character.
            if (c == '\\' && i + 1 < exec.size() &&
                std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                current += exec[++i];
            else if (c == '"')
                inQuotes = false;
            else
                current += c;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument)
                args.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next
            // argument.
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            // A quote may open in the middle of an argument: a"b c"d is the single argument ab cd.
            inQuotes = inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inQuotes)
        return Err("a quote is not closed");
    // The last argument has no blank after it to end it.
    if (inArgument)
        args.push_back(std::move(current));
    if (args.empty())
        return Err("no program");
    return args;
}

} // namespace

bool startable(std::string_view exec) {
    // Empty values are the strictest case: real ones can only lengthen arguments or add the two
    // for %i, so a line that passes here also passes at launch.
    return execArguments(exec, {}).ok();
}

Result<std::vector<std::string>> execArguments(std::string_view exec, const SFieldValues& values) {
    // Splitting comes before expansion, so a value with blanks stays in one argument: app
    // --title=%c %U with the name "My App" gives app and --title=My App.
    auto split = splitExec(exec);
    if (!split)
        return std::move(split).error();
    std::vector<std::string> out;
    for (const auto& arg : *split) {
        if (arg == "%i") {
            if (!values.icon.empty()) {
                out.emplace_back("--icon");
                out.push_back(values.icon);
            }
            continue;
        }
        std::string expanded;
        bool dropped = false;
        for (size_t i = 0; i < arg.size(); ++i) {
            // A '%' at the very end of an argument has no code after it and is kept.
            if (arg[i] != '%' || i + 1 == arg.size()) {
                expanded += arg[i];
                continue;
            }
            switch (arg[++i]) {
                case '%': expanded += '%'; break;
                case 'c': expanded += values.name; break;
                case 'k': expanded += values.filePath; break;
                default: dropped = true; break; // files, deprecated and unknown codes
            }
        }
        // Only arguments emptied by a dropped code go: %f vanishes, --file=%f becomes --file=, and
        // a quoted "" stays.
        if (expanded.empty() && dropped)
            continue;
        out.push_back(std::move(expanded));
    }
    // Reached when each argument was dropped, as with an Exec of just %f.
    if (out.empty())
        return Err("no program");
    return out;
}

std::vector<std::string> shellWords(const std::string& text) {
    gint count = 0;
    gchar** words = nullptr;
    // GLib also reports text without any words as an error, so blank text gives an empty list too.
    if (!g_shell_parse_argv(text.c_str(), &count, &words, nullptr))
        return {};
    std::vector<std::string> out(words, words + count);
    g_strfreev(words);
    return out;
}

std::string shellJoin(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty())
            out += ' ';
        // An empty word has to be quoted, or it would vanish from the line. Characters off this
        // list, such as a blank, '*' or '$', send the word to g_shell_quote().
        const bool plain = !w.empty() && w.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789-_./=:,+@%") == std::string::npos;
        if (plain) {
            out += w;
            continue;
        }
        gchar* quoted = g_shell_quote(w.c_str());
        out += quoted;
        g_free(quoted);
    }
    return out;
}

} // namespace FreedesktopEntry
