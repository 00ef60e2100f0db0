#include "query/CFinderBuild.hpp"

#include <system_error>

CFinderBuild::CFinderBuild(std::function<void()> build) : m_build(std::move(build)) {}

CFinderBuild::~CFinderBuild() {
    std::lock_guard lock(m_threadMutex);
    if (m_thread.joinable())
        m_thread.join();
}

void CFinderBuild::start() {
    std::lock_guard lock(m_threadMutex);
    if (m_thread.joinable() || built())
        return;
    try {
        m_thread = std::thread([this] { buildOnce(); });
    } catch (const std::system_error&) {
        // Built by the first wait() instead.
    }
}

void CFinderBuild::wait() {
    buildOnce();
}

void CFinderBuild::buildOnce() {
    // call_once holds every other caller until the running build returns.
    std::call_once(m_once, [this] {
        m_build();
        m_build = nullptr; // what the build captured is not needed again
        m_built.store(true, std::memory_order_release);
    });
}
