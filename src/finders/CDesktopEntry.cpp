#include "finders/CDesktopEntry.hpp"

#include <array>

#include "core/CSimpleConfigValue.hpp"
#include "core/Log.hpp"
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
                             Zudorozid::Memory::CSharedPointer<CEntryCache> usageCache)
    : m_name(std::move(name)), m_exec(std::move(exec)), m_iconName(std::move(iconName)), m_stem(std::move(stem)),
      m_searchStrings(std::move(searchStrings)), m_runInTerminal(runInTerminal), m_useCount(useCount),
      m_usageCache(std::move(usageCache)) {
    m_searchViews.reserve(m_searchStrings.size());
    for (const auto& s : m_searchStrings)
        m_searchViews.emplace_back(s);
    m_folded.assign(m_searchViews);
}

std::string CDesktopEntry::command() const {
    static const CSimpleConfigValue<Zelklang::STRING> launchPrefix("finders:desktop_launch_prefix");
    static const CSimpleConfigValue<Zelklang::STRING> terminal("finders:desktop_terminal");

    const std::string prefix = launchPrefix.get();
    const std::string term = terminal.get();

    std::string command;
    if (!prefix.empty())
        command += prefix + " ";
    if (!term.empty() && m_runInTerminal)
        command += term + " ";
    command += m_exec;
    return command;
}

std::string CDesktopEntry::removeFieldCodes(std::string command) {
    for (const auto code : FIELD_CODES)
        Zudorozid::String::replaceInString(command, code, "");
    return command;
}

void CDesktopEntry::run() {
    const std::string cmd = command();
    Log::log(Log::TRACE, "Running {}", cmd);

    // Counted before the start and whether or not the start works.
    if (m_usageCache) {
        m_usageCache->recordUse(m_name);
        m_useCount.store(m_usageCache->getCount(m_name), std::memory_order_relaxed);
    }

    Zudorozid::OS::CProcess process("/bin/sh", {"-c", removeFieldCodes(cmd)});
    process.runAsync();
}
