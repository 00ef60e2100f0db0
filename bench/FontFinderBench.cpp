/*
 * Times building a font finder and reading its entries, first cold, then repeatedly. Registration
 * order matters, as the cold case must run before anything else builds a finder.
 */
#include <benchmark/benchmark.h>

#include "finders/CFontFinder.hpp"

// The first construction also initialises fontconfig (configuration and caches).
static void BM_FontFirstListing(benchmark::State& state) {
    for (auto _ : state) {
        CFontFinder finder;
        state.counters["faces"] = static_cast<double>(finder.entries().size());
    }
}
// A second iteration would average a warm construction into the cold one.
BENCHMARK(BM_FontFirstListing)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_FontListing(benchmark::State& state) {
    for (auto _ : state) {
        CFontFinder finder;
        benchmark::DoNotOptimize(finder.entries().data());
    }
}
BENCHMARK(BM_FontListing)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
