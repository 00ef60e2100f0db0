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

// Lines like `find / | tessaly --dmenu`: paths of 3 to 9 components from a small vocabulary,
// about 70 bytes each, as the side-by-side harness feeds.
std::vector<std::string> makePaths(size_t count) {
    static const char* const PARTS[] = {"usr",    "lib",     "share", "python3",  "dist-packages", "google",  "cloud",
                                        "sdk",    "surface", "var",   "machines", "root3",         "include", "c++",
                                        "locale", "man",     "icons", "Adwaita",  "__pycache__",   "tests",   "x86_64"};
    static const char* const ENDS[] = {".py", ".pyc", ".h", ".mo", ".png", ".gz", ".yaml", ".cmake", ""};
    std::vector<std::string> paths;
    paths.reserve(count);
    uint64_t state = 42;
    const auto next = [&state](uint64_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % bound;
    };
    for (size_t i = 0; i < count; ++i) {
        std::string path;
        for (uint64_t k = 3 + next(7); k > 0; --k)
            path += std::string("/") + PARTS[next(std::size(PARTS))];
        path += "_" + std::to_string(i) + ENDS[next(std::size(ENDS))];
        paths.push_back(std::move(path));
    }
    return paths;
}

} // namespace

static void BM_IPCSetOptions(benchmark::State& state) {
    const auto options = makeOptions(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto finder = std::make_unique<CIPCFinder>();
        const SMemory before = residentNow();
        state.ResumeTiming();

        finder->setOptions(options);

        state.PauseTiming();
        const SMemory after = residentNow();
        state.counters["VmRSS_MiB"] = (after.rss - before.rss) / 1024.0;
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
BENCHMARK(BM_IPCQueryPaths)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
