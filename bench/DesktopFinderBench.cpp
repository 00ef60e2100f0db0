// Rescans, watch bursts and empty-text queries of the desktop finder over generated trees.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <memory>
#include <sys/resource.h>

#include "finders/CDesktopFinder.hpp"

namespace fs = std::filesystem;

namespace {

// A generated tree: <root>/sys/applications holds `count` desktop files of a typical size,
// spread over a few vendor subdirectories like a real system; the environment points there.
class CGeneratedTree {
public:
    // The environment is set here, so a tree must be declared before the finder that is to read
    // it. Each benchmark does so, and the files then also outlive the finder.
    explicit CGeneratedTree(size_t count) {
        std::string pattern = (fs::temp_directory_path() / "tessaly-desktop-bench-XXXXXX").string();
        // mkdtemp fills in the X's in place, so it needs the string's own writable buffer. Without
        // a directory there is nothing to measure, hence the abort.
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_root = fs::canonical(pattern);
        setenv("HOME", (m_root / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_root / "user").c_str(), 1);
        setenv("XDG_DATA_DIRS", (m_root / "sys").c_str(), 1);
        // Stays empty, so the generated entries lie under sys alone.
        fs::create_directories(m_root / "user/applications");
        for (size_t i = 0; i < count; ++i)
            write(i, "");
    }
    ~CGeneratedTree() {
        // With an error code, a failed removal cannot throw out of the destructor.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path fileFor(size_t i) const {
        // Every tenth file goes to a vendor directory: 10 to vendor3, 20 to vendor6, while 11
        // stays at the top. The path depends on i alone, so a later write replaces the same file.
        const fs::path dir =
            i % 10 == 0 ? m_root / "sys/applications" / fmt::format("vendor{}", i % 7) : m_root / "sys/applications";
        return dir / fmt::format("org.example.App{:05}.desktop", i);
    }

    // `extra` lands at the end of the main group, before the action group, and must bring its own
    // newline. The temporary stream closes at the end of its statement, so the text has been
    // handed to the system on return.
    void write(size_t i, const std::string& extra) const {
        const fs::path path = fileFor(i);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::trunc) << fmt::format(
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Example App {0}\nName[de]=Beispiel {0}\n"
            "GenericName=Example Tool\nComment=Does example things number {0} for the benchmark\n"
            "Icon=org.example.App{0:05}\nExec=example-app-{0} --new-window %U\nTerminal=false\n"
            "Categories=Utility;Development;\nKeywords=example;tool;bench;\nStartupNotify=true\n{1}"
            "\n[Desktop Action new]\nName=New Window\nExec=example-app-{0} --new\n",
            i, extra);
    }

private:
    fs::path m_root;
};

void BM_Recache(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    CGeneratedTree tree(count);
    CDesktopFinder finder;
    finder.recache(); // page cache warm
    // A scan that misses files would look fast, so a wrong count skips the timed loop.
    if (finder.entries()->size() != count)
        state.SkipWithError("wrong entry count");
    rusage before{};
    // RUSAGE_SELF sums all threads of the process, not just this one.
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        finder.recache();
        benchmark::DoNotOptimize(finder.entries());
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // How the time splits between our code and the kernel's file-system work.
    const auto ms = [](const timeval& a, const timeval& b) {
        // The microsecond part may be negative and still adds up: from 1.9 s to 2.1 s gives 1000 -
        // 800 = 200 ms.
        return static_cast<double>(b.tv_sec - a.tv_sec) * 1e3 + static_cast<double>(b.tv_usec - a.tv_usec) / 1e3;
    };
    state.counters["user_ms"] =
        benchmark::Counter(ms(before.ru_utime, after.ru_utime), benchmark::Counter::kAvgIterations);
    state.counters["sys_ms"] =
        benchmark::Counter(ms(before.ru_stime, after.ru_stime), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_Recache)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// 500 files rewritten at once, then one loop report: the report must rescan once, not 500 times.
void BM_BurstOfChanges(benchmark::State& state) {
    constexpr size_t COUNT = 1000;
    constexpr size_t BURST = 500;
    CGeneratedTree tree(COUNT);
    CDesktopFinder finder;
    // Runs before the hook is set, so a rescan made here would not be counted.
    finder.init();
    size_t rescans = 0;
    finder.setRecacheHook([&] { ++rescans; });
    size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        // Rewrites files 0 to 499, half of the tree. The round number makes the content differ
        // from the previous iteration's.
        for (size_t i = 0; i < BURST; ++i)
            tree.write(i, fmt::format("X-Round={}\n", round));
        state.ResumeTiming();
        // Called directly in place of an event loop, so the timing covers the finder's handling
        // and not the writes.
        finder.onWatchEvents();
    }
    // 20 rescans over the 20 iterations give 1; a rescan per file would give 500.
    state.counters["rescans_per_report"] =
        benchmark::Counter(static_cast<double>(rescans) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BurstOfChanges)->Unit(benchmark::kMillisecond)->Iterations(20);

// A query over `count` entries: the empty text lists by use, any other text ranks.
void BM_Query(benchmark::State& state, const char* text) {
    const auto count = static_cast<size_t>(state.range(0));
    CGeneratedTree tree(count);
    CDesktopFinder finder;
    finder.recache();
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.getResultsForQuery(text));
    // Counts entries searched, not results returned, so the rate is in entries per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK_CAPTURE(BM_Query, empty, "")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Query, text, "app 12")->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
