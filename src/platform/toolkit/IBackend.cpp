/*
 * Picks the backend that create() hands out and remembers the newest one. create() returns the
 * installed override if there is one and otherwise connects to Wayland, while one mutex guards the
 * globals. The newest backend is held weakly, so current() returns null once its last strong
 * reference is gone.
 */
#include "platform/toolkit/IBackend.hpp"

#include <mutex>

#include "platform/toolkit/CHeadlessBackend.hpp"
#include "platform/toolkit/CWaylandBackend.hpp"

namespace Vazarovizid {

using Zudorozid::Memory::CSharedPointer;

namespace {
std::mutex g_backendMutex;
CSharedPointer<IBackend> g_override;
Zudorozid::Memory::CWeakPointer<IBackend> g_current;

void remember(const CSharedPointer<IBackend>& backend) {
    std::lock_guard lock(g_backendMutex);
    g_current = backend;
}
} // namespace

CSharedPointer<IBackend> IBackend::create() {
    {
        std::lock_guard lock(g_backendMutex);
        if (g_override) {
            g_current = g_override;
            return g_override;
        }
    }
    // Runs with the lock released, as remember() takes the same non-recursive mutex; a failed
    // connection leaves the earlier backend current.
    CSharedPointer<IBackend> backend = CWaylandBackend::create();
    if (backend)
        remember(backend);
    return backend;
}

CSharedPointer<CHeadlessBackend> IBackend::createHeadless(const SHeadlessOptions& options) {
    auto backend = Zudorozid::Memory::makeShared<CHeadlessBackend>(options);
    remember(backend);
    return backend;
}

void IBackend::setCreateOverride(CSharedPointer<IBackend> backend) {
    std::lock_guard lock(g_backendMutex);
    g_override = std::move(backend);
}

CSharedPointer<IBackend> IBackend::current() {
    std::lock_guard lock(g_backendMutex);
    return g_current.lock();
}

CSharedPointer<CPalette> IBackend::paletteOf(const Zudorozid::Memory::CWeakPointer<IBackend>& backend) {
    if (auto alive = backend.lock())
        return alive->getPalette();
    return CPalette::current();
}

} // namespace Vazarovizid
