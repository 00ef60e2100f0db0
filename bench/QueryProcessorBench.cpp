// Hand-off cost of the query worker: from scheduleQuery on the UI thread to the results
// shown by the posted closure, with a finder that answers at once, so only the processor's
// own work (wake-up, dispatch, posting, staleness checks) is measured.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "query/CQueryProcessor.hpp"

namespace {

class CInstantFinder : public IFinder {
public:
    std::vector<SFinderResult> getResultsForQuery(const std::string& query) override {
        SFinderResult r;
        r.label = query;
        return {r};
    }
};

class CQueueTarget : public IQueryResultsTarget {
public:
    void postToUI(std::function<void()> fn) override {
        {
            std::lock_guard lock(m_mutex);
            m_posted.push_back(std::move(fn));
        }
        m_cv.notify_one();
    }
    bool updateResults(std::vector<SFinderResult>&& results) override {
        shown += results.size();
        return false;
    }
    void activateSelected() override {}

    // Runs posted closures, as the UI loop would, until one has shown results.
    void runUntilShown() {
        const size_t before = shown;
        while (shown == before) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [this] { return !m_posted.empty(); });
                fn = std::move(m_posted.front());
                m_posted.pop_front();
            }
            fn();
        }
    }

    size_t shown = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_posted;
};

// A processor sending every request to the instant finder and its results to the queue.
// The processor comes last, so its worker stops before the finder and the target go.
struct SProcessorRig {
    SProcessorRig() {
        processor.registerFinder("desktop", &finder);
        processor.setForcedFinder("desktop");
        processor.setResultsTarget(target);
    }

    CInstantFinder finder;
    std::shared_ptr<CQueueTarget> target = std::make_shared<CQueueTarget>();
    CQueryProcessor processor;
};

// One keystroke: schedule, wait for the closure, show.
void keystroke(benchmark::State& state) {
    SProcessorRig rig;
    for (auto _ : state) {
        rig.processor.scheduleQuery("fire");
        rig.target->runUntilShown();
    }
}

// A burst of typing: many requests in a row, of which only the newest is shown.
void burst(benchmark::State& state) {
    SProcessorRig rig;
    const int64_t count = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < count; ++i)
            rig.processor.scheduleQuery("f");
        rig.target->runUntilShown();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(keystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(burst)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
