/*
 * Launches an installed application and keeps its usage count current. run() settles the launch
 * prefix and the terminal, then takes one of two routes: a command text for /bin/sh, or an
 * argument vector started directly. Both routes count the use just before starting the process.
 * The terminal is therefore prepared in both forms, and a launch abandoned earlier leaves the
 * count untouched.
 */
#include "finders/CDesktopEntry.hpp"

#include <array>
#include <cstdlib>
#include <set>

#include "core/CSimpleConfigValue.hpp"
#include "core/Log.hpp"
#include "finders/FreedesktopEntry.hpp"
#include "finders/TerminalChoice.hpp"
#include "platform/util/CProcess.hpp"
#include "platform/util/StringUtils.hpp"
#include "query/CEntryCache.hpp"

namespace {

// The order matters only for overlapping text such as "%%U": each code is removed over the
// whole command before the next one is looked for.
constexpr std::array<std::string_view, 11> FIELD_CODES = {"%U", "%f", "%F", "%u", "%i", "%c",
                                                          "%k", "%d", "%D", "%N", "%n"};

} // namespace

CDesktopEntry::CDesktopEntry(std::string name, std::string exec, std::string iconName, std::string stem,
                             std::vector<std::string> searchStrings, bool runInTerminal, uint32_t useCount,
                             Zudorozid::Memory::CSharedPointer<CEntryCache> usageCache, SDesktopLaunch launch)
    : m_name(std::move(name)), m_exec(std::move(exec)), m_iconName(std::move(iconName)), m_stem(std::move(stem)),
      m_searchStrings(std::move(searchStrings)), m_runInTerminal(runInTerminal), m_useCount(useCount),
      m_usageCache(std::move(usageCache)), m_launch(std::move(launch)) {
    // The views point into the strings of m_searchStrings, and a short string may keep its
    // characters inside the object itself. Changing or moving that vector after this point would
    // leave the views dangling.
    m_searchViews.reserve(m_searchStrings.size());
    for (const auto& s : m_searchStrings)
        m_searchViews.emplace_back(s);
    m_folded.assign(m_searchViews);
}

// Codes are cut out, not filled in: "app %U" becomes "app " with the space left behind. A doubled
// percent sign is not in the list, so "%%U" ends up as "%".
std::string CDesktopEntry::removeFieldCodes(std::string command) {
    for (const auto code : FIELD_CODES)
        Zudorozid::String::replaceInString(command, code, "");
    return command;
}

void CDesktopEntry::countUse() {
    // Counted before the start and whether or not the start works.
    if (m_usageCache) {
        // Recorded first and then read back, so the entry shows the cache's own total. The key is
        // the name, so entries with equal names share one record. Relaxed order is enough because
        // no other data is published through the count.
        m_usageCache->recordUse(m_name);
        m_useCount.store(m_usageCache->getCount(m_name), std::memory_order_relaxed);
    }
}

void CDesktopEntry::run() {
    static const CSimpleConfigValue<Zelklang::STRING> launchPrefix("finders:desktop_launch_prefix");
    static const CSimpleConfigValue<Zelklang::STRING> terminal("finders:desktop_terminal");
    const std::string prefix = launchPrefix.get();
    const std::string term = terminal.get();

    std::string terminalPart;               // for the shell
    std::vector<std::string> terminalWords; // for the argument vector
    // A terminal application has three cases: "auto" searches for a terminal and gives up if there
    // is none, a set value is used as written, and an empty value starts the program without one.
    if (m_runInTerminal && term == TerminalChoice::AUTO) {
        auto found = TerminalChoice::findTerminal(getenv("TERMINAL"), FreedesktopEntry::programSearchPath());
        if (!found) {
            Log::log(Log::WARN, "desktop: {} needs a terminal and none is installed: set finders:desktop_terminal",
                     m_name);
            return;
        }
        terminalWords = std::move(*found);
        // Joined from `terminalWords`, since `found` has just been moved from. The trailing space
        // separates it from the exec line.
        terminalPart = FreedesktopEntry::shellJoin(terminalWords) + " ";
    } else if (m_runInTerminal && !term.empty()) {
        // The vector route needs the setting split into words, while the shell route keeps the
        // text and leaves the splitting to the shell.
        terminalWords = FreedesktopEntry::shellWords(term);
        terminalPart = term + " ";
    } else if (m_runInTerminal) {
        // Started without one, as the setting says; said once per application, not per launch.
        static std::set<std::string> warned; // run() belongs to the UI thread
        if (warned.insert(m_name).second)
            Log::log(Log::WARN, "desktop: {} needs a terminal: set finders:desktop_terminal", m_name);
    }

    if (m_launch.withoutShell)
        runWithoutShell(prefix, terminalWords);
    else
        runThroughShell(prefix, terminalPart);
}

// With prefix "nice", terminal part "term -e " and exec line "app %U", the command is "nice term
// -e app %U". Field codes are removed from the whole of it, prefix and terminal included, and only
// after the trace line is logged.
void CDesktopEntry::runThroughShell(const std::string& prefix, const std::string& terminalPart) {
    std::string cmd;
    if (!prefix.empty())
        cmd += prefix + " ";
    cmd += terminalPart;
    cmd += m_exec;
    Log::log(Log::TRACE, "Running {}", cmd);
    countUse();
    Zudorozid::OS::CProcess process("/bin/sh", {"-c", removeFieldCodes(cmd)});
    process.runAsync();
}

void CDesktopEntry::runWithoutShell(const std::string& prefix, const std::vector<std::string>& terminalWords) {
    // The prefix comes first because it is the program that gets started, with the terminal and
    // then the application as its arguments.
    std::vector<std::string> args = FreedesktopEntry::shellWords(prefix);
    args.insert(args.end(), terminalWords.begin(), terminalWords.end());
    // Icon name, display name and file path are passed along for the field codes, which this route
    // expands instead of removing.
    auto exec = FreedesktopEntry::execArguments(m_exec, {m_iconName, m_name, m_launch.filePath});
    if (!exec) {
        // Checked when the file was read, so only a changed rule could get here.
        Log::log(Log::ERR, "desktop: cannot start {}: {}", m_name, exec.error().message);
        return;
    }
    args.insert(args.end(), exec->begin(), exec->end());
    Log::log(Log::TRACE, "Running {}", FreedesktopEntry::shellJoin(args));
    countUse();
    // The program has to be moved out before the erase drops its slot: {"term", "-e", "app"}
    // becomes program "term" with arguments {"-e", "app"}.
    std::string program = std::move(args.front());
    args.erase(args.begin());
    Zudorozid::OS::CProcess process(std::move(program), std::move(args));
    process.runAsync();
}
