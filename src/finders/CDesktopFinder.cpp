#include "finders/CDesktopFinder.hpp"

#include <algorithm>
#include <sys/inotify.h>

#include "core/CSimpleConfigValue.hpp"
#include "finders/CDesktopEntry.hpp"
#include "finders/DesktopScanning.hpp"
#include "query/CEntryCache.hpp"
#include "query/FuzzyMatcher.hpp"

using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::makeShared;

namespace {

constexpr size_t MAX_RESULTS = 50;

} // namespace

CDesktopFinder::CDesktopFinder()
    // Close-on-exec so no child ever holds it; non-blocking so a spurious wake-up can never
    // stall the loop in read().
    : m_inotifyFd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), m_entries(makeShared<const CEntryList>()),
      m_firstWalk([this] { rebuild(m_firstRules); }) {
    m_usageCache = makeShared<CEntryCache>("desktop");
    m_desktopDirs = DesktopScanning::buildDesktopDirs();
}

CDesktopFinder::~CDesktopFinder() = default;

void CDesktopFinder::init() {
    if (!m_firstWalkAsked) {
        m_firstRules = currentWalkRules();
        m_readBy = m_firstRules.readBy;
        m_firstWalkAsked = true;
    }
    m_firstWalk.wait();
}

void CDesktopFinder::startInit() {
    if (m_firstWalkAsked)
        return;
    m_firstRules = currentWalkRules();
    m_readBy = m_firstRules.readBy;
    m_firstWalkAsked = true;
    m_firstWalk.start();
}

void CDesktopFinder::waitForFirstWalk() const {
    if (m_firstWalkAsked)
        m_firstWalk.wait();
}

void CDesktopFinder::setRecacheHook(std::function<void()> hook) {
    waitForFirstWalk();
    m_recacheHook = std::move(hook);
}

int CDesktopFinder::inotifyFd() const {
    return m_inotifyFd.get();
}

CSharedPointer<const CDesktopFinder::CEntryList> CDesktopFinder::entries() const {
    waitForFirstWalk();
    std::lock_guard lock(m_entriesMutex);
    return m_entries;
}

std::vector<SFinderResult> CDesktopFinder::getResultsForQuery(const std::string& query) {
    static const CSimpleConfigValue<Zelklang::INT> showIcons("finders:desktop_icons");

    // Our own reference: a recache() meanwhile swaps in a new list and leaves this one whole.
    const auto list = entries();

    std::vector<CSharedPointer<IFinderResult>> chosen;
    if (!query.empty()) {
        chosen = fuzzySearch(*list, query, MAX_RESULTS);
    } else {
        // Counts are read once: run() may raise one on the UI thread while this sorts, and a
        // comparison whose answer changes mid-sort is undefined behaviour.
        std::vector<std::pair<uint32_t, size_t>> order;
        order.reserve(list->size());
        for (size_t i = 0; i < list->size(); ++i)
            order.emplace_back((*list)[i]->frequency(), i);
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const size_t count = std::min(order.size(), MAX_RESULTS);
        chosen.reserve(count);
        for (size_t i = 0; i < count; ++i)
            chosen.push_back((*list)[order[i].second]);
    }

    const bool icons = showIcons.get() != 0;
    std::vector<SFinderResult> results;
    results.reserve(chosen.size());
    for (auto& result : chosen) {
        // Every entry of the list is a CDesktopEntry.
        const auto* entry = static_cast<const CDesktopEntry*>(result.get());
        results.push_back(SFinderResult{
            .label = entry->name(),
            .icon = icons ? entry->iconName() : std::string{},
            .result = std::move(result),
            .fontFamily = std::nullopt,
            .hasIcon = true,
            .marks = {},
        });
    }
    return results;
}
