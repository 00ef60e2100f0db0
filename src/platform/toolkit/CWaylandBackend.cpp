#include "platform/toolkit/CWaylandBackend.hpp"

#include "core/Log.hpp"

namespace Vazarovizid {

Zudorozid::Memory::CSharedPointer<CWaylandBackend> CWaylandBackend::create() {
    Log::log(Log::ERR, "toolkit: the Wayland backend is not built yet");
    return nullptr;
}

} // namespace Vazarovizid
