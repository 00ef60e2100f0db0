// Runs the real executable as first instances under a headless compositor (ctest starts one
// through with_headless_sway.py): the lock, the two roads, displays and standard error.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <thread>

#include "core/StartupFixture.hpp"

using namespace TestSupport;

TEST_F(InstanceRoadsTest, TheLockIsTakenBeforeAnythingElseStarts) {
    auto first = std::make_unique<CChildProcess>(tessalyBinary(), std::vector<std::string>{"--verbose", "-d"},
                                                 childEnvironment(env()));
    EXPECT_TRUE(first->waitForOutput(READY)) << first->out();
    EXPECT_TRUE(first->out().starts_with(STARTED)) << first->out();
}

TEST_F(InstanceRoadsTest, SecondStartOnTheSameDisplayTakesTheClientRoad) {
    auto first = startFirstInstance();

    const auto second = runTessaly({"--verbose"}, env());
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, ACTIVE);
    const auto quiet = runTessaly({"--quiet", "-t"}, env());
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");

    // The first instance is still running, and printed nothing to standard error.
    first->signal(SIGTERM);
    const auto r = first->wait();
    EXPECT_EQ(r.termSignal, SIGTERM);
    EXPECT_EQ(r.err, "");
}

TEST_F(InstanceRoadsTest, EachDisplayHasItsOwnInstance) {
    auto first = startFirstInstance("wayland-1");
    // An absolute display path must not end up in the lock file's name.
    auto second = startFirstInstance(m_dir.path() + "/wayland-2");
    auto unset = env();
    unset.erase("WAYLAND_DISPLAY");
    auto third =
        std::make_unique<CChildProcess>(tessalyBinary(), std::vector<std::string>{"-d"}, childEnvironment(unset));
    EXPECT_TRUE(third->waitForOutput(READY)) << third->out();
    // An unset display and an empty one are the same display.
    const auto client = runTessaly({"--verbose"}, env(""));
    EXPECT_EQ(client.out, ACTIVE);
    EXPECT_EQ(client.exitCode, 0);

    // The lock and socket files (the links to the compositor are the test's own).
    for (const auto& entry : std::filesystem::directory_iterator(m_runtime))
        if (!entry.is_symlink())
            EXPECT_EQ(entry.path().filename().string().find("wayland"), std::string::npos) << entry.path();
}

TEST_F(InstanceRoadsTest, AKilledLockHolderDoesNotBlockTheNextStart) {
    auto first = startFirstInstance();
    first->signal(SIGKILL);
    EXPECT_EQ(first->wait().termSignal, SIGKILL);

    auto next = startFirstInstance();
    const auto client = runTessaly({"--verbose"}, env());
    EXPECT_EQ(client.out, ACTIVE);
}

TEST_F(InstanceRoadsTest, FirstInstancePointsStandardErrorAtDevNull) {
    // Log lines go to standard output; standard error, where libraries print their warnings,
    // leads nowhere unless TESSALY_KEEP_STDERR=1 asks for it.
    auto stderrTarget = [](pid_t pid) {
        return std::filesystem::read_symlink(fmt::format("/proc/{}/fd/2", pid)).string();
    };

    auto child = startFirstInstance();
    EXPECT_EQ(stderrTarget(child->pid()), "/dev/null");
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait().err, "");

    auto keep = env();
    keep["TESSALY_KEEP_STDERR"] = "1";
    CChildProcess kept(tessalyBinary(), {"-d"}, childEnvironment(keep));
    ASSERT_TRUE(kept.waitForOutput(READY)) << kept.out();
    EXPECT_TRUE(stderrTarget(kept.pid()).starts_with("pipe:")) << stderrTarget(kept.pid());
}

TEST_F(InstanceRoadsTest, TheLogFlagsReachTheInstanceLibrary) {
    auto socketFile = [this] {
        for (const auto& entry : std::filesystem::directory_iterator(m_runtime))
            if (entry.path().extension() == ".sock")
                return entry.path();
        return std::filesystem::path();
    };

    // The window's trace line for a request comes from code the executable loads later.
    auto verbose = startFirstInstance("wayland-test", {"--verbose", "-d"});
    EXPECT_EQ(runTessaly({}, env()).exitCode, 0);
    EXPECT_TRUE(verbose->waitForOutput("[TRACE] got an ipc event\n")) << verbose->out();
    verbose->signal(SIGTERM);
    verbose->wait();

    // A quiet instance keeps even its configuration error to itself. A client that got through
    // proves the loop runs, which starts after the configuration was read.
    // The socket file appears once the instance holds the lock, so the client cannot take it.
    std::error_code ignored;
    std::filesystem::remove(socketFile(), ignored);
    CChildProcess quiet(tessalyBinary(), {"--quiet", "-d"}, childEnvironment(env()));
    for (int attempt = 0; attempt < 500 && socketFile().empty(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(socketFile().empty()) << quiet.out();
    EXPECT_EQ(runTessaly({"--verbose"}, env()).out, ACTIVE);
    quiet.signal(SIGTERM);
    EXPECT_EQ(quiet.wait().out, "");
}

TEST_F(InstanceRoadsTest, TheInstanceRaisesItsDescriptorLimitToTheHardLimit) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max <= 256)
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    rlimit low = saved;
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    auto first = startFirstInstance();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    std::ifstream limits(fmt::format("/proc/{}/limits", first->pid()));
    std::string line;
    while (std::getline(limits, line))
        if (line.starts_with("Max open files"))
            break;
    std::istringstream fields(line.substr(std::string_view("Max open files").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, hard) << line;
    EXPECT_EQ(hard, saved.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(saved.rlim_max));
}

TEST_F(InstanceRoadsTest, EndedByTerminationSignalsTheInstanceTakesItsSocketFileAlong) {
    const auto sockets = [this] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_runtime))
            count += entry.path().extension() == ".sock";
        return count;
    };
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        auto first = startFirstInstance();
        ASSERT_EQ(sockets(), 1);
        first->signal(sig);
        EXPECT_EQ(first->wait().termSignal, sig) << "still ends by the signal";
        EXPECT_EQ(sockets(), 0);
    }
}
