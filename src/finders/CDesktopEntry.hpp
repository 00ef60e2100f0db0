#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/util/Memory.hpp"
#include "query/CFoldedStrings.hpp"
#include "query/IFinderResult.hpp"

class CEntryCache;

// How an entry's run() starts the program: the exec line as text for "/bin/sh" "-c" (the
// simple rules), or as an argument vector that no shell reads (the freedesktop rules).
struct SDesktopLaunch {
    bool withoutShell = false;
    std::string filePath; // the desktop file, for the %k field code
};

// One installed application, as read from its desktop file. Immutable after construction
// except for the usage count, which run() raises on the UI thread while the query worker and
// the matcher's scoring threads read it.
class CDesktopEntry : public IFinderResult {
public:
    // `searchStrings` must already be lower-cased (makeFuzzables).
    CDesktopEntry(std::string name, std::string exec, std::string iconName, std::string stem,
                  std::vector<std::string> searchStrings, bool runInTerminal, uint32_t useCount,
                  Zudorozid::Memory::CSharedPointer<CEntryCache> usageCache, SDesktopLaunch launch = {});

    CDesktopEntry(const CDesktopEntry&) = delete;
    CDesktopEntry& operator=(const CDesktopEntry&) = delete;

    uint8_t type() const override { return 0; }
    // Counts the use under the application's name, then starts the exec line with the launch
    // prefix and, for terminal applications, the terminal (finders:desktop_terminal; "auto"
    // finds one, and when none is installed the application is neither started nor counted).
    void run() override;
    std::span<const std::string_view> fuzzables() const override { return m_searchViews; }
    std::string_view value() const override { return m_name; }
    uint32_t frequency() const override { return m_useCount.load(std::memory_order_relaxed); }
    std::span<const std::string_view> foldedFuzzables() const override { return m_folded.views(); }

    const std::string& name() const { return m_name; }
    const std::string& exec() const { return m_exec; }
    const std::string& iconName() const { return m_iconName; }
    const std::string& stem() const { return m_stem; }
    bool runInTerminal() const { return m_runInTerminal; }

    bool startsWithoutShell() const { return m_launch.withoutShell; }

    // `command` without the field codes the shell must never see.
    static std::string removeFieldCodes(std::string command);

private:
    std::string m_name;
    std::string m_exec;
    std::string m_iconName;
    std::string m_stem;
    std::vector<std::string> m_searchStrings;
    // Views into m_searchStrings, built once the strings have their final place.
    std::vector<std::string_view> m_searchViews;
    CFoldedStrings m_folded;
    bool m_runInTerminal = false;
    std::atomic<uint32_t> m_useCount = 0;
    Zudorozid::Memory::CSharedPointer<CEntryCache> m_usageCache;
    SDesktopLaunch m_launch;

    // Counts the use, as every start does before it is tried.
    void countUse();
    void runThroughShell(const std::string& prefix, const std::string& terminalPart);
    void runWithoutShell(const std::string& prefix, const std::vector<std::string>& terminalWords);
};
