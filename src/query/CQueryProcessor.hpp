#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/util/Memory.hpp"
#include "query/IFinder.hpp"
#include "query/IQueryResultsTarget.hpp"

// Moves search work off the UI thread. One worker takes the newest request, picks a finder
// (override, forced, prefix, default), runs it and posts the results to the target's UI
// thread. A sequence number drops overtaken requests before the finder runs and again before
// the results are shown.
class CQueryProcessor {
public:
    // The text as the same keys would have typed it in each other keyboard layout, leaving out
    // versions equal to the text; called on the worker.
    using CRetypeFn = std::function<std::vector<std::string>(std::string_view text)>;

    // Starts the worker; terminates the process if no thread can be started.
    CQueryProcessor();
    // Finishes the query being handled, drops the pending one, joins the worker.
    ~CQueryProcessor();

    CQueryProcessor(const CQueryProcessor&) = delete;
    CQueryProcessor& operator=(const CQueryProcessor&) = delete;

    // UI thread. Replaces any pending request with `text`.
    void scheduleQuery(const std::string& text);
    // Every new request goes whole to `finder` (the option list); null restores dispatch.
    void setOverrideFinder(IFinder* finder);
    // Every new request goes whole to the finder of that name, unless an override is set; a
    // name that matches no finder (the empty one included) clears it.
    void setForcedFinder(const std::string& name);
    // Makes a finder reachable by name ("desktop", "unicode", "math", "font") for prefixes, the
    // default finder and setForcedFinder. A null finder removes the name.
    void registerFinder(const std::string& name, IFinder* finder);
    // Where results go. Until a target exists, results are dropped.
    void setResultsTarget(Zudorozid::Memory::CWeakPointer<IQueryResultsTarget> target);
    // How texts are retyped for the other keyboard layouts (general:match_other_layouts); the
    // window sets it whenever the keymap changes. Empty: the text is ranked as typed only.
    // Applies from the next request on.
    void setRetyping(CRetypeFn retype);

    // The registered finder of that name, or null. Exact, case-sensitive.
    IFinder* finderByName(const std::string& name) const;

private:
    struct SRequest {
        std::string text;
        IFinder* finder = nullptr;
        uint64_t sequence = 0;
    };

    // What the posted closures need after the worker moved on: shared, so a closure that runs
    // late never touches a destroyed processor.
    struct SShared {
        std::mutex stateMutex;
        // Changed under the mutex; also read without it by a search asking whether it was
        // overtaken.
        std::atomic<uint64_t> sequence = 0;
        Zudorozid::Memory::CWeakPointer<IQueryResultsTarget> target;
    };

    void workerLoop();
    void processQuery(const SRequest& request);
    void publishResults(uint64_t sequence, std::vector<SFinderResult>&& results);
    std::vector<SFinderResult> runFinder(IFinder& finder, const std::string& text, uint64_t sequence);
    IFinder* finderByNameLocked(const std::string& name) const;

    std::condition_variable m_wake;
    Zudorozid::Memory::CSharedPointer<SShared> m_shared; // its mutex is the state mutex
    std::optional<SRequest> m_pending;
    IFinder* m_overrideFinder = nullptr;
    IFinder* m_forcedFinder = nullptr;
    // Replaced whole on the UI thread, copied by the worker: a running request keeps its own.
    Zudorozid::Memory::CSharedPointer<const CRetypeFn> m_retype;
    std::map<std::string, IFinder*, std::less<>> m_finders;
    bool m_exit = false;
    std::thread m_worker; // last: starts once everything above exists
};

// The process-wide processor, created with its worker during static initialisation of the
// instance library.
inline Zudorozid::Memory::CSharedPointer<CQueryProcessor> g_pQueryProcessor;
