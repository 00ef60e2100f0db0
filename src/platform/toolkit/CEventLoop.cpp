/*
 * Multiplexes descriptors and posted closures over one poll(). Other threads touch only the
 * mutex-guarded queue and exit flag, then write to an eventfd that wakes the poll; watches and
 * hooks have no lock and belong to the loop thread. One iteration runs the before hooks, polls,
 * runs the after hooks, then the ready descriptor callbacks, and the posted closures last.
 */
#include "platform/toolkit/CEventLoop.hpp"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Vazarovizid {

// Non-blocking, because drainPosted() reads until a read fails.
CEventLoop::CEventLoop() : m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CEventLoop::~CEventLoop() = default;

void CEventLoop::addFd(int fd, Callback onReadable) {
    for (auto& w : m_watches) {
        if (w.fd == fd) {
            w.cb = std::move(onReadable);
            return;
        }
    }
    m_watches.push_back({fd, std::move(onReadable)});
}

void CEventLoop::removeFd(int fd) {
    std::erase_if(m_watches, [fd](const SWatch& w) { return w.fd == fd; });
}

void CEventLoop::post(Callback fn) {
    {
        std::lock_guard lock(m_postedMutex);
        m_posted.push_back(std::move(fn));
    }
    const uint64_t one = 1;
    // A full counter (never in practice) still leaves the descriptor readable.
    [[maybe_unused]] ssize_t n = ::write(m_wakeFd.get(), &one, sizeof(one));
}

void CEventLoop::addBeforePollHook(Callback hook) {
    m_beforePoll.push_back(std::move(hook));
}

void CEventLoop::addAfterPollHook(Callback hook) {
    m_afterPoll.push_back(std::move(hook));
}

void CEventLoop::exit() {
    {
        std::lock_guard lock(m_postedMutex);
        m_exit = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wakeFd.get(), &one, sizeof(one));
}

void CEventLoop::drainPosted() {
    uint64_t value;
    // The first read resets the counter and the next one fails, ending the loop. Emptying it
    // before taking the batch matters: a closure posted in between leaves the descriptor readable,
    // so its wake-up is not lost.
    while (::read(m_wakeFd.get(), &value, sizeof(value)) > 0) {
    }
    // Take the whole batch at once; closures posted while it runs wake the next iteration.
    std::vector<Callback> batch;
    {
        std::lock_guard lock(m_postedMutex);
        batch.swap(m_posted);
    }
    // Run without the lock, so a closure may itself call post() or exit().
    for (auto& fn : batch)
        fn();
}

bool CEventLoop::iterate(int timeoutMs) {
    {
        std::lock_guard lock(m_postedMutex);
        if (m_exit)
            return false;
    }

    for (auto& hook : m_beforePoll)
        hook();

    std::vector<pollfd> fds;
    fds.reserve(m_watches.size() + 1);
    // Slot 0 is the wake descriptor, which is why the callback loop below starts at 1.
    fds.push_back({m_wakeFd.get(), POLLIN, 0});
    for (const auto& w : m_watches)
        fds.push_back({w.fd, POLLIN, 0});

    int rc = ::poll(fds.data(), fds.size(), timeoutMs);
    if (rc < 0 && errno != EINTR)
        rc = 0;

    for (auto& hook : m_afterPoll)
        hook();

    if (rc > 0) {
        // Callbacks may add or remove descriptors: look each one up again before calling it.
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            for (const auto& w : m_watches) {
                if (w.fd == fds[i].fd) {
                    // Called through a copy, as the callback may remove its own watch and so
                    // destroy the stored function.
                    auto cb = w.cb;
                    cb();
                    break;
                }
            }
        }
        if (fds[0].revents & POLLIN)
            drainPosted();
    }

    std::lock_guard lock(m_postedMutex);
    return !m_exit;
}

void CEventLoop::run() {
    while (iterate(-1)) {
    }
}

void CEventLoop::runUntilIdle() {
    // Bounded, so work that keeps making more work cannot hold the caller forever.
    for (int i = 0; i < 1000; ++i) {
        pollfd probe[1] = {{m_wakeFd.get(), POLLIN, 0}};
        bool any = ::poll(probe, 1, 0) > 0;
        if (!any) {
            std::vector<pollfd> fds;
            for (const auto& w : m_watches)
                fds.push_back({w.fd, POLLIN, 0});
            any = !fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0;
        }
        if (!any || !iterate(0))
            return;
    }
}

} // namespace Vazarovizid
