#include <benchmark/benchmark.h>

#include "FinderBenchSupport.hpp"
#include "finders/CUnicodeFinder.hpp"

using namespace FinderBench;

// Runs first, in a fresh process: what the table keeps resident once built (on first use).
static void BM_UnicodeTableMemory(benchmark::State& state) {
    useScratchHome();
    for (auto _ : state) {
        auto* finder = new CUnicodeFinder();
        const SMemory before = residentNow();
        benchmark::DoNotOptimize(finder->characters().data());
        const SMemory after = residentNow();
        state.counters["VmRSS_MiB"] = (after.rss - before.rss) / 1024.0;
        state.counters["RssAnon_MiB"] = (after.anon - before.anon) / 1024.0;
        state.counters["entries"] = static_cast<double>(finder->characters().size());
        // Kept, like the program's finder, so the figure is not disturbed by freeing it.
        benchmark::DoNotOptimize(finder);
    }
}
BENCHMARK(BM_UnicodeTableMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the first use of the finder costs once: the table is built then.
static void BM_UnicodeTableBuild(benchmark::State& state) {
    useScratchHome();
    for (auto _ : state) {
        CUnicodeFinder finder;
        benchmark::DoNotOptimize(finder.characters().data());
    }
}
BENCHMARK(BM_UnicodeTableBuild)->Unit(benchmark::kMillisecond);

static void BM_UnicodeQuery(benchmark::State& state) {
    useScratchHome();
    CUnicodeFinder finder;
    finder.characters();
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.getResultsForQuery("grinning face"));
}
BENCHMARK(BM_UnicodeQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
