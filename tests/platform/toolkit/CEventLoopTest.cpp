#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "platform/toolkit/CEventLoop.hpp"
#include "platform/toolkit/CHeadlessBackend.hpp"

using namespace Vazarovizid;

namespace {
// Runs the loop until `done` or the deadline; returns whether `done` came true.
bool runUntil(CEventLoop& loop, const std::function<bool()>& done,
              std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        loop.iterate(100);
    }
    return true;
}
} // namespace

// Closures posted from several threads at once all run, on the loop thread, each thread's in
// the order it posted them.
TEST(CEventLoop, PostedClosuresRunInOrderOnTheLoopThread) {
    auto backend = IBackend::createHeadless({.scale = 1.0, .loadFonts = false});
    constexpr int THREADS = 4, EACH = 2000;
    std::vector<std::vector<int>> seen(THREADS);
    std::atomic<int> wrongThread = 0;
    int total = 0;
    const auto loopThread = std::this_thread::get_id();

    std::vector<std::thread> posters;
    for (int t = 0; t < THREADS; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) {
                backend->post([&, t, i] {
                    if (std::this_thread::get_id() != loopThread)
                        ++wrongThread;
                    seen[t].push_back(i);
                    ++total;
                });
            }
        });
    }
    const bool finished = runUntil(backend->loop(), [&] { return total == THREADS * EACH; });
    for (auto& p : posters)
        p.join();
    ASSERT_TRUE(finished) << total << " of " << THREADS * EACH << " closures ran";
    EXPECT_EQ(wrongThread, 0);
    for (int t = 0; t < THREADS; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(EACH));
        for (int i = 0; i < EACH; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

// A closure that posts another runs it in a later iteration, never re-entrantly; exit() from
// another thread ends run().
TEST(CEventLoop, NestedPostsAndExitFromAnotherThread) {
    CEventLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); });
        order.push_back(2);
    });
    ASSERT_TRUE(runUntil(loop, [&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    std::thread stopper([&] { loop.post([&] { loop.exit(); }); });
    loop.run(); // returns only because of the exit above
    stopper.join();
    EXPECT_FALSE(loop.iterate(0));

    // exit() called directly on another thread also wakes a loop blocked in poll.
    CEventLoop blocked;
    std::thread direct([&] { blocked.exit(); });
    blocked.run();
    direct.join();
}

// Descriptor callbacks run while the descriptor is readable; removing it from its own callback
// stops them.
TEST(CEventLoop, DescriptorCallbacks) {
    CEventLoop loop;
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(fd, 0);
    int calls = 0;
    loop.addFd(fd, [&] {
        uint64_t v;
        [[maybe_unused]] ssize_t n = read(fd, &v, sizeof(v));
        if (++calls == 2)
            loop.removeFd(fd);
    });
    const uint64_t one = 1;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(write(fd, &one, sizeof(one)), static_cast<ssize_t>(sizeof(one)));
        loop.runUntilIdle();
    }
    EXPECT_EQ(calls, 2);
    close(fd);
}
