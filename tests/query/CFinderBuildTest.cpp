#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "query/CFinderBuild.hpp"

// Started or not, the build runs once, and every wait() returns after it has ended.
TEST(FinderBuild, BuildsOnceForEveryWaiter) {
    for (const bool started : {false, true}) {
        std::atomic<int> runs = 0;
        std::atomic<bool> over = false;
        CFinderBuild build([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++runs;
            over = true;
        });
        if (started)
            build.start();
        std::vector<std::thread> waiters;
        std::atomic<int> sawUnfinished = 0;
        for (int i = 0; i < 4; ++i)
            waiters.emplace_back([&] {
                build.wait();
                if (!over || !build.built())
                    ++sawUnfinished;
            });
        for (auto& t : waiters)
            t.join();
        build.start(); // after the build: nothing more
        build.wait();
        EXPECT_EQ(runs.load(), 1) << "started " << started;
        EXPECT_EQ(sawUnfinished.load(), 0) << "started " << started;
    }
}

// Without start(), the first wait() builds on its own thread; a build never waited for is
// finished before the object goes.
TEST(FinderBuild, WaitBuildsHereAndDestructionWaitsForAStartedBuild) {
    std::thread::id builder;
    {
        CFinderBuild build([&] { builder = std::this_thread::get_id(); });
        EXPECT_FALSE(build.built());
        build.wait();
    }
    EXPECT_EQ(builder, std::this_thread::get_id());

    std::atomic<bool> over = false;
    {
        CFinderBuild build([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            over = true;
        });
        build.start();
    }
    EXPECT_TRUE(over.load());
}
