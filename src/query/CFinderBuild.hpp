#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A finder's tables, built exactly once: on a thread of their own once start() is called, or
// else by the first caller of wait(). wait() returns when the build is over, whichever thread
// ran it, so a query that reaches a finder still being built waits for that finder alone.
class CFinderBuild {
public:
    explicit CFinderBuild(std::function<void()> build);
    // Waits for a build still running on its thread.
    ~CFinderBuild();

    CFinderBuild(const CFinderBuild&) = delete;
    CFinderBuild& operator=(const CFinderBuild&) = delete;

    // Starts the build on a thread of its own; does nothing once started or built. When no
    // thread can be started, the first wait() builds instead.
    void start();
    // Builds on this thread unless a build has started, then waits for it to end.
    void wait();
    // Whether the tables are there; never waits.
    bool built() const { return m_built.load(std::memory_order_acquire); }

private:
    void buildOnce();

    std::function<void()> m_build;
    std::once_flag m_once;
    std::atomic<bool> m_built{false};
    std::mutex m_threadMutex;
    std::thread m_thread;
};
