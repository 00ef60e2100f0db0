#pragma once

#include "platform/toolkit/IBackend.hpp"

namespace Vazarovizid {

// The backend on a Wayland compositor with the layer shell.
class CWaylandBackend : public IBackend {
public:
    // Null (with an ERR line saying why) when the display cannot be used.
    static Zudorozid::Memory::CSharedPointer<CWaylandBackend> create();
};

} // namespace Vazarovizid
