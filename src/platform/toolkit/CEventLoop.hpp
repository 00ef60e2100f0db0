#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/util/CFileDescriptor.hpp"

namespace Vazarovizid {

// The one event loop of the first instance: descriptors with callbacks, closures posted from
// any thread (run on the loop thread in posting order), and hooks around each poll for the
// display connection. It never busy-waits: between events it sleeps in poll().
class CEventLoop {
public:
    using Callback = std::function<void()>;

    CEventLoop();
    ~CEventLoop();

    CEventLoop(const CEventLoop&) = delete;
    CEventLoop& operator=(const CEventLoop&) = delete;

    // Calls `onReadable` on the loop thread whenever `fd` is readable (or has hung up).
    // One callback per descriptor; adding the same descriptor again replaces the callback.
    void addFd(int fd, Callback onReadable);
    void removeFd(int fd);

    // Thread-safe. The closure runs later on the loop thread; closures run in posting order.
    void post(Callback fn);

    // Runs before every poll, on the loop thread (flush the display connection, etc.).
    void addBeforePollHook(Callback hook);
    // Runs after every poll, before descriptor callbacks, on the loop thread.
    void addAfterPollHook(Callback hook);

    // Runs until exit() is called.
    void run();
    // Thread-safe: makes run() return after the current iteration.
    void exit();

    // Runs one poll iteration with the given timeout in ms (-1 waits). Returns false when the
    // loop was told to exit. For tests and for nested waits.
    bool iterate(int timeoutMs);
    // Runs iterations with a zero timeout until nothing is ready any more.
    void runUntilIdle();

private:
    struct SWatch {
        int fd;
        Callback cb;
    };

    void drainPosted();

    Zudorozid::OS::CFileDescriptor m_wakeFd;
    std::vector<SWatch> m_watches;
    std::vector<Callback> m_beforePoll;
    std::vector<Callback> m_afterPoll;

    std::mutex m_postedMutex;
    std::vector<Callback> m_posted;
    bool m_exit = false;
};

} // namespace Vazarovizid
