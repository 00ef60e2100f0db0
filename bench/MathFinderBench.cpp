#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "FinderBenchSupport.hpp"
#include "finders/CMathFinder.hpp"
#include "finders/ICalculator.hpp"

using namespace FinderBench;

// The first query creates the calculator and loads definitions and rates: once per process.
static void BM_MathFirstQuery(benchmark::State& state) {
    useScratchHome();
    for (auto _ : state) {
        CMathFinder finder;
        const SMemory before = residentNow();
        benchmark::DoNotOptimize(finder.getResultsForQuery("sin(pi/2)"));
        state.PauseTiming();
        const SMemory after = residentNow();
        state.counters["VmRSS_MiB"] = (after.rss - before.rss) / 1024.0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MathFirstQuery)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_MathLaterQuery(benchmark::State& state) {
    CMathFinder finder;
    finder.getResultsForQuery("1");
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.getResultsForQuery("sin(pi/2) + 10 ft to m"));
}
BENCHMARK(BM_MathLaterQuery)->Unit(benchmark::kMicrosecond);

// What a query after a killed process pays: a new calculator process, the module, the
// definitions, and the kill of the old one.
static void BM_MathProcessStartAndKill(benchmark::State& state) {
    CMathFinder finder;
    finder.getResultsForQuery("1");
    const std::string executable = std::string(TESSALY_BINARY_DIR) + "/src/" + CALCULATOR_PROCESS_NAME;
    for (auto _ : state) {
        CCalculatorProcess process(executable, CMathFinder::disabledFunctions());
        benchmark::DoNotOptimize(process.calculate("1+1", 1500));
    }
}
BENCHMARK(BM_MathProcessStartAndKill)->Unit(benchmark::kMillisecond);

// The daemon's memory around calculations that used to grow it: 100 evaluations abandoned at a
// (short) time limit, each of which kept the library's memory in the daemon, and identity(1500),
// which took it to 1.6 GiB. Counters: this process's RSS before, after, and at its peak.
static void BM_MathDaemonMemory(benchmark::State& state) {
    const std::string executable = std::string(TESSALY_BINARY_DIR) + "/src/" + CALCULATOR_PROCESS_NAME;
    for (auto _ : state) {
        CCalculatorProcess process(executable, CMathFinder::disabledFunctions());
        process.calculate("1", 1500);
        const SMemory before = residentNow();
        for (int i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(process.calculate("(10^7)!", 50));
        const SMemory afterTimeouts = residentNow();
        benchmark::DoNotOptimize(process.calculate("identity(1500)", 1500));
        const SMemory afterIdentity = residentNow();
        state.counters["before_MiB"] = before.rss / 1024.0;
        state.counters["after100_MiB"] = afterTimeouts.rss / 1024.0;
        state.counters["afterIdentity_MiB"] = afterIdentity.rss / 1024.0;
        state.counters["peak_MiB"] = statusKiB("VmHWM") / 1024.0;
    }
}
BENCHMARK(BM_MathDaemonMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The calculator lives until the process ends; leave without running the library's
// static destructors under it.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeScratchHome();
    std::fflush(nullptr);
    _exit(0);
}
