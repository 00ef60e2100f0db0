// The loop the first instance runs before (and under) the window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

#include "platform/toolkit/CEventLoop.hpp"

using Vazarovizid::CEventLoop;

namespace {

// Iterates until `done` or a deadline; false on the deadline.
template <typename F>
bool iterateUntil(CEventLoop& loop, F done, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    // A steady clock, so a change of the system time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is asked before the deadline, so one already met succeeds even when no time is
    // left.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        loop.iterate(100);
    }
    return true;
}

} // namespace

// Four threads post 2000 closures each, 8000 in all. Order is required only within one poster;
// closures of different threads may interleave freely, so each thread has its own list.
TEST(CEventLoop, ClosuresPostedFromOtherThreadsRunOnTheLoopThreadInPostingOrder) {
    CEventLoop loop;
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 2000;
    std::vector<std::vector<int>> seen(THREADS); // touched only on the loop thread
    std::atomic<int> ran = 0;
    std::atomic<bool> offThread = false;

    std::vector<std::thread> posters;
    for (int t = 0; t < THREADS; ++t)
        posters.emplace_back([&, t] {
            // The closure copies t and i, because the originals may have changed or gone by the
            // time it runs.
            for (int i = 0; i < PER_THREAD; ++i)
                loop.post([&, t, i] {
                    if (!loop.isLoopThread())
                        offThread = true;
                    seen[t].push_back(i);
                    // Counted last, so a total of 8000 means every number is already in its list.
                    ++ran;
                });
        });

    EXPECT_TRUE(iterateUntil(loop, [&] { return ran.load() == THREADS * PER_THREAD; }));
    for (auto& p : posters)
        p.join();
    EXPECT_FALSE(offThread.load());
    for (int t = 0; t < THREADS; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(PER_THREAD));
        for (int i = 0; i < PER_THREAD; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

// Three bytes are written, and the callback reads one per call and removes its descriptor on the
// second. The third byte stays in the pipe and keeps it readable, so a loop that still served the
// descriptor would raise the count to 3.
TEST(CEventLoop, DescriptorsAndExit) {
    CEventLoop loop;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int calls = 0;
    loop.addFd(fds[0], [&] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(fds[0], &c, 1);
        if (++calls == 2)
            loop.removeFd(fds[0]); // removing itself from inside its callback
    });
    std::thread writer([&] {
        for (int i = 0; i < 3; ++i)
            [[maybe_unused]] ssize_t n = ::write(fds[1], "x", 1);
    });
    // Joined before the loop runs, so all three bytes are waiting from the start.
    writer.join();
    EXPECT_TRUE(iterateUntil(loop, [&] { return calls == 2; }));
    loop.runUntilIdle();
    EXPECT_EQ(calls, 2) << "a removed descriptor is not served";

    // exit() from another thread ends run().
    std::thread stopper([&] { loop.exit(); });
    // The other thread may call exit() before run() is entered or during it; the test ends only if
    // run() returns either way.
    loop.run();
    stopper.join();
    ::close(fds[0]);
    ::close(fds[1]);
}
