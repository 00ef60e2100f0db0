#include "query/CQueryProcessor.hpp"

#include <exception>
#include <system_error>

#include "core/CSimpleConfigValue.hpp"
#include "query/CMatchScope.hpp"
#include "query/MatchMarks.hpp"

using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::CWeakPointer;

namespace {

// Looked up on first use by the worker, then read live, so a reload applies to the next request.
struct SDispatchSettings {
    CSimpleConfigValue<Zelklang::INT> showAppsOnOpen{"general:show_apps_on_open"};
    CSimpleConfigValue<Zelklang::STRING> defaultFinder{"finders:default_finder"};
    CSimpleConfigValue<Zelklang::STRING> desktopPrefix{"finders:desktop_prefix"};
    CSimpleConfigValue<Zelklang::STRING> unicodePrefix{"finders:unicode_prefix"};
    CSimpleConfigValue<Zelklang::STRING> mathPrefix{"finders:math_prefix"};
    CSimpleConfigValue<Zelklang::STRING> fontPrefix{"finders:font_prefix"};
    CSimpleConfigValue<Zelklang::INT> hideUnmatched{"general:hide_unmatched"};
    CSimpleConfigValue<Zelklang::INT> foldDiacritics{"general:fold_diacritics"};
    CSimpleConfigValue<Zelklang::INT> matchOtherLayouts{"general:match_other_layouts"};
};

const SDispatchSettings& dispatchSettings() {
    static const SDispatchSettings settings;
    return settings;
}

const bool s_processorCreated = [] {
    g_pQueryProcessor = Zudorozid::Memory::makeShared<CQueryProcessor>();
    return true;
}();

} // namespace

CQueryProcessor::CQueryProcessor() : m_shared(Zudorozid::Memory::makeShared<SShared>()) {
    try {
        m_worker = std::thread([this] { workerLoop(); });
    } catch (const std::system_error&) {
        // Without the worker nothing could ever be found; there is no synchronous fallback.
        std::terminate();
    }
}

CQueryProcessor::~CQueryProcessor() {
    {
        std::lock_guard lock(m_shared->stateMutex);
        m_exit = true;
        m_pending.reset();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void CQueryProcessor::scheduleQuery(const std::string& text) {
    {
        std::lock_guard lock(m_shared->stateMutex);
        SRequest request;
        request.text = text;
        request.finder = m_overrideFinder ? m_overrideFinder : m_forcedFinder;
        request.sequence = ++m_shared->sequence;
        m_pending = std::move(request);
    }
    m_wake.notify_one();
}

void CQueryProcessor::setOverrideFinder(IFinder* finder) {
    std::lock_guard lock(m_shared->stateMutex);
    m_overrideFinder = finder;
    m_pending.reset();
    ++m_shared->sequence;
}

void CQueryProcessor::setForcedFinder(const std::string& name) {
    std::lock_guard lock(m_shared->stateMutex);
    m_forcedFinder = finderByNameLocked(name);
    m_pending.reset();
    ++m_shared->sequence;
}

void CQueryProcessor::registerFinder(const std::string& name, IFinder* finder) {
    std::lock_guard lock(m_shared->stateMutex);
    if (finder)
        m_finders[name] = finder;
    else
        m_finders.erase(name);
}

void CQueryProcessor::setResultsTarget(CWeakPointer<IQueryResultsTarget> target) {
    std::lock_guard lock(m_shared->stateMutex);
    m_shared->target = std::move(target);
}

void CQueryProcessor::setRetyping(CRetypeFn retype) {
    auto shared =
        retype ? Zudorozid::Memory::makeShared<const CRetypeFn>(std::move(retype)) : CSharedPointer<const CRetypeFn>();
    std::lock_guard lock(m_shared->stateMutex);
    m_retype = std::move(shared);
}

IFinder* CQueryProcessor::finderByName(const std::string& name) const {
    std::lock_guard lock(m_shared->stateMutex);
    return finderByNameLocked(name);
}

IFinder* CQueryProcessor::finderByNameLocked(const std::string& name) const {
    const auto it = m_finders.find(name);
    return it == m_finders.end() ? nullptr : it->second;
}

void CQueryProcessor::workerLoop() {
    while (true) {
        SRequest request;
        {
            std::unique_lock lock(m_shared->stateMutex);
            m_wake.wait(lock, [this] { return m_exit || m_pending.has_value(); });
            if (m_exit)
                return;
            request = std::move(*m_pending);
            m_pending.reset();
        }
        processQuery(request);
    }
}

void CQueryProcessor::processQuery(const SRequest& request) {
    // Runs on the worker only, so finder calls come one at a time.
    {
        std::lock_guard lock(m_shared->stateMutex);
        if (m_shared->sequence != request.sequence)
            return;
    }

    IFinder* finder = request.finder;
    std::string text = request.text;

    if (!finder) {
        const auto& settings = dispatchSettings();
        if (text.empty()) {
            if (!settings.showAppsOnOpen.get()) {
                publishResults(request.sequence, {});
                return;
            }
            finder = finderByName(settings.defaultFinder.get());
        } else {
            // Only the first byte of a prefix setting counts; an empty setting never matches.
            const std::pair<const CSimpleConfigValue<Zelklang::STRING>*, const char*> prefixes[] = {
                {&settings.desktopPrefix, "desktop"},
                {&settings.unicodePrefix, "unicode"},
                {&settings.mathPrefix, "math"},
                {&settings.fontPrefix, "font"},
            };
            bool prefixed = false;
            for (const auto& [setting, name] : prefixes) {
                const std::string prefix = setting->get();
                if (!prefix.empty() && prefix[0] == text[0]) {
                    finder = finderByName(name);
                    text.erase(0, 1);
                    prefixed = true;
                    break;
                }
            }
            if (!prefixed)
                finder = finderByName(settings.defaultFinder.get());
        }

        if (!finder) {
            publishResults(request.sequence, {});
            return;
        }
    }

    publishResults(request.sequence, runFinder(*finder, text, request.sequence));
}

std::vector<SFinderResult> CQueryProcessor::runFinder(IFinder& finder, const std::string& text, uint64_t sequence) {
    const auto& settings = dispatchSettings();
    SMatchOptions options;
    // A key typed while a big list is ranked makes this ranking useless: it stops, and the
    // newer text is ranked sooner.
    options.overtaken = [shared = m_shared, sequence] { return shared->sequence.load() != sequence; };
    options.foldDiacritics = settings.foldDiacritics.get() != 0;
    // The empty text keeps its list: it matches nothing by design.
    options.hideUnmatched = !text.empty() && settings.hideUnmatched.get() != 0;
    if (!text.empty() && settings.matchOtherLayouts.get() != 0) {
        CSharedPointer<const CRetypeFn> retype;
        {
            std::lock_guard lock(m_shared->stateMutex);
            retype = m_retype;
        }
        if (retype)
            options.otherLayoutTexts = (*retype)(text);
    }
    std::vector<SFinderResult> results;
    {
        const CMatchScope scope(options);
        results = finder.getResultsForQuery(text);
    }
    // After the ranking and for the published rows only, so ranking speed is untouched.
    if (!text.empty() && finder.marksMatches())
        for (auto& r : results)
            r.marks = MatchMarks::find(text, r.label, options);
    return results;
}

void CQueryProcessor::publishResults(uint64_t sequence, std::vector<SFinderResult>&& results) {
    CSharedPointer<IQueryResultsTarget> target;
    {
        std::lock_guard lock(m_shared->stateMutex);
        target = m_shared->target.lock();
    }
    if (!target)
        return;

    // The closure checks staleness under the state mutex only, which no finder call holds, so
    // dropping a stale list never waits for a running search. scheduleQuery and the finder
    // changes run on the UI thread too, so nothing can overtake the list between the check and
    // the delivery.
    target->postToUI([shared = m_shared, sequence, results = std::move(results)]() mutable {
        CSharedPointer<IQueryResultsTarget> target;
        {
            std::lock_guard lock(shared->stateMutex);
            if (shared->sequence != sequence)
                return;
            target = shared->target.lock();
        }
        if (!target)
            return;
        const bool activate = target->updateResults(std::move(results));
        target.reset();
        if (!activate)
            return;
        CSharedPointer<IQueryResultsTarget> stillThere;
        {
            std::lock_guard lock(shared->stateMutex);
            stillThere = shared->target.lock();
        }
        if (stillThere)
            stillThere->activateSelected();
    });
}
