#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>
#include <unistd.h>

#include "core/Log.hpp"
#include "finders/CMathFinder.hpp"
#include "finders/FinderTestSupport.hpp"
#include "finders/ICalculator.hpp"

using namespace FinderTest;

namespace {

// The calculator keeps living until the process ends, with its own thread: leaving main
// normally would run the library's static destructors under it, so the binary ends with _exit.
CTempDir* g_home = nullptr;

std::string calculate(CMathFinder& finder, const std::string& text) {
    const auto results = finder.getResultsForQuery(text);
    EXPECT_EQ(results.size(), 1u) << text;
    return results.empty() ? std::string() : std::string(results[0].result->value());
}

bool calculationLibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libqalculate") != std::string::npos)
            return true;
    return false;
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

// The highest resident size of this process while `fn` runs.
template <typename F>
long peakResidentKiBDuring(F fn) {
    std::atomic<bool> done = false;
    std::atomic<long> peak = residentKiB(getpid());
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), residentKiB(getpid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    fn();
    done = true;
    sampler.join();
    return peak;
}

} // namespace

TEST(CMathFinder, CalculatesInAProcessOfItsOwnStartedAtTheFirstQueryAndKeptWarm) {
    // The library and what it pulls in never enter this process.
    ASSERT_EQ(CMathFinder::calculator(), nullptr) << "run this case first";
    CMathFinder finder;
    EXPECT_EQ(calculate(finder, "1+1"), "2");
    EXPECT_FALSE(calculationLibraryMapped());
    ASSERT_NE(CMathFinder::calculator(), nullptr);
    const pid_t pid = CMathFinder::calculator()->pid();
    EXPECT_GT(pid, 0);
    EXPECT_EQ(::getpgid(pid), pid) << "a process group of its own";
    EXPECT_EQ(::getsid(pid), pid) << "a session of its own, so no controlling terminal";

    CMathFinder other;
    other.getResultsForQuery("2+2");
    finder.getResultsForQuery("3+3");
    EXPECT_EQ(CMathFinder::calculator()->pid(), pid);
}

TEST(CMathFinder, AnEvaluationThatRunsOnIsEndedAtTheLimitAndTheNextQueryIsServed) {
    // These held the query worker, and with it every finder, for 140 and 16 seconds.
    CMathFinder finder;
    for (const char* text : {"isprime(2^86243-1)", "nextprime(10^3000)"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(calculate(finder, "1"), "1");
        const pid_t pid = CMathFinder::calculator()->pid();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(calculate(finder, text), "timed out");
        const auto waited = std::chrono::steady_clock::now() - start;
        // The limit and the margin, and slack for a loaded machine: far from what it was.
        EXPECT_LT(waited, std::chrono::milliseconds(CMathFinder::TIME_LIMIT_MS + CCalculatorProcess::MARGIN_MS + 3000));
        EXPECT_EQ(::kill(pid, 0), -1) << "the process that ran it is gone";
        EXPECT_EQ(calculate(finder, "1+1"), "2");
    }
}

TEST(CMathFinder, AResultThatNeedsTooMuchMemoryGrowsOnlyTheCalculatorProcess) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the calculator process has no address-space limit under a sanitizer";
#endif
    // identity(1500) took the daemon from 55 MiB to 1.6 GiB, identity(2500) killed it.
    CMathFinder finder;
    EXPECT_EQ(calculate(finder, "1"), "1");
    const long before = residentKiB(getpid());
    std::string big, bigger, biggerUnhurried;
    const long peak = peakResidentKiBDuring([&] {
        big = calculate(finder, "identity(1500)");
        bigger = calculate(finder, "identity(2500)");
        // Filling a GiB takes the process most of the finder's limit on an idle machine, so
        // on a busy one the limit may come first; with no limit in the way, only the memory
        // can end it.
        const auto answer = CMathFinder::calculator()->calculate("identity(2500)", 120000);
        biggerUnhurried = answer ? answer->result : "not started";
    });
    EXPECT_TRUE(big == "timed out" || big == "expression too complex") << big;
    EXPECT_TRUE(bigger == "timed out" || bigger == "expression too complex") << bigger;
    EXPECT_EQ(biggerUnhurried, "expression too complex");
    EXPECT_LT(peak - before, 20 * 1024) << "KiB this process grew";
    EXPECT_EQ(calculate(finder, "2+2"), "4");
}

TEST(CMathFinder, EveryQueryStartsFromTheSameState) {
    // Typed, not even entered, these changed every later result for the daemon's life.
    CMathFinder finder;
    const std::string a = calculate(finder, "a");
    const struct {
        const char* first;
        const char* then;
        std::string expected;
    } cases[] = {
        {"save(3, pi)", "pi", "3.1415927"},
        {"a := 41", "a", a},
        {"f(x) := x + 1", "f(2)", calculate(finder, "f(2)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        finder.getResultsForQuery(c.first);
        EXPECT_EQ(calculate(finder, c.then), c.expected);
    }
    const auto results = finder.getResultsForQuery("a := 41");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].label, "= assignments are not evaluated");
}

TEST(CMathFinder, EvaluationsAbandonedAtTheTimeLimitLeaveTheDaemonsMemoryFlat) {
    // Each one kept about 2.7 MB of the library's memory in the daemon. A short limit keeps
    // the hundred quick; the library gives up on its own, as it does at the finder's limit.
    CCalculatorProcess process(std::string(TESSALY_BINARY_DIR) + "/src/" + CALCULATOR_PROCESS_NAME,
                               CMathFinder::disabledFunctions());
    const auto timedOut = [&](int times) {
        for (int i = 0; i < times; ++i) {
            const auto answer = process.calculate("(10^7)!", 50);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->result, "timed out");
        }
    };
    timedOut(5);
    const long before = residentKiB(getpid());
    timedOut(100);
    EXPECT_LT(residentKiB(getpid()) - before, 1024) << "KiB this process grew";
    EXPECT_EQ(process.calculate("1+1", 1500)->result, "2");
}

TEST(CMathFinder, LoadingTheDefinitionsStartsNoProgram) {
    // The library probes for a plotting program with sh -c "gnuplot -" while it loads its
    // definitions; in the calculator process nothing may start. The process is run on its own
    // (its socket is /dev/null, so it ends after loading) and every program it starts is traced.
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace (deps/test-finders.txt) is needed";
    CTempDir dir;
    const std::string trace = (dir.path() / "trace").string();
    const std::string command = "strace -f -qq -e trace=execve -o '" + trace + "' '" + TESSALY_BINARY_DIR + "/src/" +
                                CALCULATOR_PROCESS_NAME + "' </dev/null >/dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), -1);
    std::ifstream in(trace);
    std::vector<std::string> started;
    for (std::string line; std::getline(in, line);)
        if (line.find("execve(") != std::string::npos)
            started.push_back(line);
    ASSERT_EQ(started.size(), 1u) << started.back();
    EXPECT_NE(started[0].find(CALCULATOR_PROCESS_NAME), std::string::npos) << started[0];
}

TEST(CMathFinder, PrintsTheResultsPeopleExpect) {
    struct SCase {
        const char* text;
        const char* result;
    };
    const SCase cases[] = {
        {"2+2", "4"},
        {"3*(4+5)", "27"},
        {"7/2", "3.5"},
        {"5 - 8", "-3"},
        {"0.1+0.2", "0.3"},
        {"2^10", "1024"},
        {"2^100", "1.2676506E30"},
        {"sqrt(16)", "4"},
        {"10!", "3628800"},
        // Radians, and no intervals in the output.
        {"sin(pi/2)", "1"},
        {"cos(0)", "1"},
        {"pi", "3.1415927"},
        {"e", "2.7182818"},
        {"5 ft to m", "1.524 m"},
        {"100 km/h to m/s", "27.777778 m/s"},
        // An error leaves the expression as it is.
        {"sqrt()", "sqrt()"},
        {"", "0"},
    };
    CMathFinder finder;
    for (const auto& c : cases)
        EXPECT_EQ(calculate(finder, c.text), c.result) << c.text;
}

TEST(CMathFinder, ConvertsCurrencies) {
    // The rates file's date changes the number, not the form.
    CMathFinder finder;
    const std::string result = calculate(finder, "10 USD to EUR");
    EXPECT_TRUE(std::regex_match(result, std::regex(R"(EUR [0-9]+(\.[0-9]+)?)"))) << result;
}

TEST(CMathFinder, OneRowLabelledWithTheResult) {
    CMathFinder finder;
    const auto results = finder.getResultsForQuery("5 - 8");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].label, "= -3");
    EXPECT_FALSE(results[0].hasIcon);
    EXPECT_TRUE(results[0].icon.empty());
    EXPECT_FALSE(results[0].fontFamily.has_value());
    EXPECT_EQ(results[0].result->type(), 2);
    EXPECT_TRUE(results[0].result->fuzzables().empty());
    EXPECT_EQ(results[0].result->frequency(), 0u);
    EXPECT_EQ(static_cast<const CMathEntry&>(*results[0].result).expression(), "5 - 8");

    const auto empty = finder.getResultsForQuery("");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].label, "= 0");
}

TEST(CMathFinder, CopiesANegativeResultAfterEndOfOptions) {
    CMathFinder finder;
    const auto results = finder.getResultsForQuery("5 - 8");
    ASSERT_EQ(results.size(), 1u);

    CFakeWlCopy wlCopy;
    results[0].result->run();
    EXPECT_EQ(wlCopy.nextCall(), (SCopyCall{{}, "-3"}));
}

TEST(CMathFinder, TypingACommandOrAnExportChangesNothingOutside) {
    CTempDir dir;
    const std::string marker = (dir.path() / "ran").string();
    const std::string exported = (dir.path() / "exported.csv").string();
    const std::string texts[] = {
        "command(\"touch " + marker + "\")",
        "export([1, 2, 3], \"" + exported + "\")",
    };

    CMathFinder finder;
    for (const auto& text : texts) {
        // Every keystroke is evaluated, unclosed quotes and brackets included.
        for (size_t length = 1; length <= text.size(); ++length)
            finder.getResultsForQuery(text.substr(0, length));
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(std::filesystem::exists(exported));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    for (const auto& name : CMathFinder::disabledFunctions())
        EXPECT_FALSE(CMathFinder::calculator()->functionActive(name)) << name;
    // Only those: the calculation functions are all there.
    EXPECT_TRUE(CMathFinder::calculator()->functionActive("sqrt"));
}

TEST(CMathFinder, ReadingAnEndlessFileCannotHoldTheWorker) {
    CMathFinder finder;
    auto done = std::async(std::launch::async, [&] { return calculate(finder, "load(\"/dev/zero\")"); });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // The evaluation holds the calculator for good; nothing after this could run.
        std::fprintf(stdout, "load(\"/dev/zero\") did not return within the time limit\n");
        std::fflush(nullptr);
        _exit(1);
    }
    EXPECT_FALSE(CMathFinder::calculator()->functionActive("load"));
    EXPECT_EQ(calculate(finder, "1+1"), "2");
}

TEST(CMathFinder, PastedRunawayExpressionsNeitherCrashNorHoldTheWorker) {
    auto repeat = [](const std::string& piece, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    // Deep nesting overflows the library's parser stack; absolute-value bars make its parse
    // time grow exponentially, and the time limit only covers the evaluation after it.
    const std::string texts[] = {
        repeat("[", 8000), repeat("sin(", 8000) + "1" + repeat(")", 8000), "1" + repeat("^1", 8000),
        repeat("|", 20),   "1|||(((|^1||(|1(|(1(1^1^(|((1||1^||",
    };
    CMathFinder finder;
    for (const auto& text : texts) {
        auto done = std::async(std::launch::async, [&] { return finder.getResultsForQuery(text); });
        if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            std::fprintf(stdout, "%.40s... did not return\n", text.c_str());
            std::fflush(nullptr);
            _exit(1);
        }
        const auto results = done.get();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].label, "= expression too complex") << text.substr(0, 40);
    }
    // Ordinary absolute values and long sums still evaluate.
    EXPECT_EQ(calculate(finder, "|-2| + |3 - 5|"), "4");
    EXPECT_EQ(calculate(finder, "1" + repeat("+1", 400)), "401");
}

TEST(CMathFinder, LibraryMessagesGoToTheTraceLogOnly) {
    CMathFinder finder;
    finder.getResultsForQuery("1"); // the calculator exists before the capture starts

    Log::verbose = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string result = calculate(finder, "2 +");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    Log::verbose = false;

    EXPECT_EQ(result, "2");
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "[TRACE] math: Misplaced operator(s) \"+\" ignored\n");
    // Drained: the next evaluation reports nothing stale.
    Log::verbose = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(calculate(finder, "3"), "3");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    Log::verbose = false;
}

TEST(CMathFinder, WithoutItsModuleEveryRowSaysTheCalculatorIsUnavailable) {
    if (std::getenv("TESSALY_TEST_NO_CALCULATOR")) {
        // The child: a copy of this binary, which holds the finder, in a folder without the module.
        CMathFinder finder;
        for (const char* text : {"1+1", "2*3"}) {
            const auto results = finder.getResultsForQuery(text);
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].label, "= calculator unavailable");
        }
        EXPECT_EQ(CMathFinder::calculator(), nullptr);
        return;
    }

    CTempDir dir;
    const std::filesystem::path copy = dir.path() / "finders_math_test";
    std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), copy);

    const std::string command =
        "env TESSALY_TEST_NO_CALCULATOR=1 '" + copy.string() + "' --gtest_filter='CMathFinder.WithoutItsModule*' 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof(buffer), child))
        output.append(buffer, n);
    EXPECT_EQ(pclose(child), 0) << output;
    // One line with the reason, not one per query.
    const std::string reason =
        "[ERR] math: cannot load the calculator: " + (dir.path() / "tessaly-calculator-process").string();
    const size_t at = output.find(reason);
    EXPECT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find("[ERR]", at + 1), std::string::npos) << output;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    g_home = new CTempDir();
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(variable, g_home->path().c_str(), 1);

    const int status = RUN_ALL_TESTS();
    delete g_home;
    std::fflush(nullptr);
    _exit(status);
}
