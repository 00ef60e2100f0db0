/*
 * Measures the option finder over large lists: handing it a list, with the memory this takes, and
 * querying it with a fixed text or a growing one. Loading is timed on a fresh finder per
 * iteration, while the query benchmarks load their list before the timed loop.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "FinderBenchSupport.hpp"
#include "finders/CIPCFinder.hpp"

using namespace FinderBench;

namespace {

// Lines like a file list piped into --dmenu.
std::vector<std::string> makeOptions(size_t count) {
    std::vector<std::string> options;
    options.reserve(count);
    for (size_t i = 0; i < count; ++i)
        options.push_back("/home/user/Projects/Tessaly/src/File" + std::to_string(i) + ".cpp");
    return options;
}

} // namespace

static void BM_IPCSetOptions(benchmark::State& state) {
    const auto options = makeOptions(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto finder = std::make_unique<CIPCFinder>();
        // Taken with the options and the empty finder already in place, so the difference is what
        // setOptions leaves behind.
        const SMemory before = residentNow();
        state.ResumeTiming();

        finder->setOptions(options);

        state.PauseTiming();
        const SMemory after = residentNow();
        // KiB to MiB; each iteration overwrites the value, so the last one is reported.
        state.counters["VmRSS_MiB"] = (after.rss - before.rss) / 1024.0;
        // Freed while the clock is stopped, and before the next iteration takes its baseline.
        finder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IPCSetOptions)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

static void BM_IPCQuery(benchmark::State& state) {
    CIPCFinder finder;
    finder.setOptions(makeOptions(static_cast<size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.getResultsForQuery("file4711"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IPCQuery)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke each of typing "pyt" into a picker over a file list: the query as it grows.
static void BM_IPCQueryPaths(benchmark::State& state) {
    // The library may call this function several times per argument set; the statics keep the list
    // loaded until the size changes.
    static CIPCFinder finder;
    static size_t loaded = 0;
    if (loaded != static_cast<size_t>(state.range(0))) {
        loaded = static_cast<size_t>(state.range(0));
        finder.setOptions(makePaths(loaded));
    }
    static const char* const QUERIES[] = {"p", "py", "pyt"};
    const std::string query = QUERIES[state.range(1)];
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.getResultsForQuery(query));
    state.SetLabel(query);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Two sizes times three queries give six runs, timed by the wall clock so that work on other
// threads counts too.
BENCHMARK(BM_IPCQueryPaths)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
