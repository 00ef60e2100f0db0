#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/ProcessHarness.hpp"
#include "platform/util/CProcess.hpp"

using Zudorozid::OS::CProcess;

extern char** environ;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Children of this process that are zombies, from /proc.
std::vector<pid_t> zombieChildren() {
    std::vector<pid_t> zombies;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readFile(entry.path().string() + "/stat");
        // "pid (comm) state ppid ...": comm may hold spaces, so parse after the last ')'.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == ::getpid() && state == 'Z')
            zombies.push_back(std::stoi(name));
    }
    return zombies;
}

// Reaps, on SIGCHLD through the signalfd, until every child started by runAsync is gone.
bool reapAll(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (CProcess::pendingChildren() > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p = {CProcess::childSignalFd(), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 500)));
        // Reaping also on a quiet poll covers a SIGCHLD that arrived before the signalfd saw it.
        CProcess::onChildSignal();
    }
    return true;
}

} // namespace

// The daemon starts programs while its worker and matcher threads allocate: the child must
// still get a clean start, and every child must be reaped, but only ours.
TEST(CProcess, ChildrenStartCleanAndAreReapedWhileOtherThreadsAllocate) {
    TestSupport::CTempDir dir;
    CProcess::blockChildSignal(); // before any thread of this test exists
    ASSERT_GE(CProcess::childSignalFd(), 0);

    // Descriptors a careless spawn would leak: neither is close-on-exec.
    int leakyPipe[2];
    ASSERT_EQ(::pipe(leakyPipe), 0);
    const int leakyFile = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leakyFile, 0);
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);

    // A child we did not start through CProcess: reaping must leave it to its owner.
    pid_t foreign = -1;
    char trueName[] = "true";
    char* trueArgv[] = {trueName, nullptr};
    ASSERT_EQ(::posix_spawnp(&foreign, "true", nullptr, nullptr, trueArgv, environ), 0);

    std::atomic<bool> stop = false;
    std::vector<std::thread> allocators;
    for (int t = 0; t < 3; ++t)
        allocators.emplace_back([&stop] {
            std::vector<std::unique_ptr<std::string>> keep;
            while (!stop.load(std::memory_order_relaxed)) {
                keep.push_back(std::make_unique<std::string>(512, 'x'));
                if (keep.size() > 64)
                    keep.clear();
            }
        });

    constexpr int CHILDREN = 16;
    for (int i = 0; i < CHILDREN; ++i) {
        const std::string out = dir.path() + "/child-" + std::to_string(i);
        // Each child records its descriptors and its status (signal mask, session). "exec >"
        // redirects without keeping a copy of the old descriptor, so the shell lists only what
        // it inherited.
        CProcess child("sh",
                       {"-c", "exec >\"$0.fds\"; ls -l /proc/$$/fd/; exec cat /proc/self/status >\"$0.status\"", out});
        EXPECT_GT(child.runAsync(), 0);
    }
    // A program that does not exist fails quietly and leaves nothing to reap.
    EXPECT_EQ(CProcess("/nonexistent/program", {}).runAsync(), -1);

    EXPECT_TRUE(reapAll(std::chrono::seconds(20)));
    stop = true;
    for (auto& t : allocators)
        t.join();

    EXPECT_EQ(CProcess::pendingChildren(), 0u);
    // Only the foreign child may be left, as a zombie for its owner to collect.
    for (pid_t z : zombieChildren())
        EXPECT_EQ(z, foreign);
    int status = 0;
    EXPECT_EQ(::waitpid(foreign, &status, 0), foreign) << "a child we did not start was reaped";

    for (int i = 0; i < CHILDREN; ++i) {
        const std::string base = dir.path() + "/child-" + std::to_string(i);
        // "lr-x------ 1 root root 64 Jan 1 00:00 0 -> /dev/null": the shell's own descriptors,
        // which are exactly those it inherited.
        std::istringstream fds(readFile(base + ".fds"));
        std::string line;
        int seen = 0;
        while (std::getline(fds, line)) {
            const size_t arrow = line.find(" -> ");
            if (arrow == std::string::npos)
                continue;
            ++seen;
            const size_t numberStart = line.rfind(' ', arrow - 1) + 1;
            const int fd = std::stoi(line.substr(numberStart, arrow - numberStart));
            EXPECT_LE(fd, 2) << "inherited descriptor: " << line;
        }
        EXPECT_GE(seen, 3) << base;

        const std::string status = readFile(base + ".status");
        EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;
        // Signals 32 and 33 belong to the C library, which no program can change; the rest
        // must be back at their default even though this process ignores SIGPIPE.
        const size_t ign = status.find("SigIgn:\t");
        ASSERT_NE(ign, std::string::npos);
        const uint64_t ignored = std::stoull(status.substr(ign + 8, 16), nullptr, 16);
        EXPECT_EQ(ignored & ~uint64_t(0x180000000), 0u) << status.substr(ign, 24);
        std::istringstream lines(status);
        std::string pid, sid;
        while (std::getline(lines, line)) {
            if (line.starts_with("Pid:"))
                pid = line.substr(4);
            if (line.starts_with("NSsid:"))
                sid = line.substr(6);
        }
        EXPECT_FALSE(pid.empty());
        if (!sid.empty()) {
            EXPECT_EQ(sid, pid) << "the child leads its own session";
        }
    }

    ::close(leakyPipe[0]);
    ::close(leakyPipe[1]);
    ::close(leakyFile);
    std::signal(SIGPIPE, oldPipe);
}

TEST(CProcess, ChildrenStartWhereTheyAreToldAndReadTheirInputWhole) {
    TestSupport::CTempDir dir;
    const std::string outPath = dir.path() + "/out";
    CProcess::blockChildSignal();
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    const std::string input(300 << 10, 'i'); // more than a pipe holds
    const struct {
        std::string directory;
        std::string expected;
    } cases[] = {{dir.path(), dir.path()}, {dir.path() + "/missing", "/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        ASSERT_EQ(::ftruncate(out, 0), 0);
        CProcess::setChildSurroundings(c.directory, out);
        int exitStatus = -1;
        CProcess child("sh", {"-c", "pwd; echo to-stderr >&2; wc -c"});
        child.setStandardInput(input);
        child.setOnExit([&](int status) { exitStatus = status; });
        ASSERT_GT(child.runAsync(), 0);
        ASSERT_TRUE(reapAll(std::chrono::seconds(10)));
        EXPECT_EQ(exitStatus, 0);
        EXPECT_EQ(readFile(outPath), c.expected + "\nto-stderr\n" + std::to_string(input.size()) + "\n");
    }
    CProcess::setChildSurroundings("", -1);
    ::close(out);

    CProcess missing("/nonexistent/program", {});
    EXPECT_EQ(missing.runAsync(), -1);
    EXPECT_EQ(missing.startError(), ENOENT);
}
