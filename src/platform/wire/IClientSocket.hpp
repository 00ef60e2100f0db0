#pragma once

#include <cstdint>
#include <string>

#include "platform/util/Memory.hpp"
#include "platform/wire/CObject.hpp"
#include "platform/wire/IProtocolClientImplementation.hpp"
#include "platform/wire/IProtocolSpec.hpp"

namespace Zarodezi {

class IClientSocket {
public:
    // Connects to `path` and greets the server. Null when nothing listens there or the
    // listener runs as another user (other than root).
    static Zudorozid::Memory::CSharedPointer<IClientSocket> open(const std::string& path);

    virtual ~IClientSocket() = default;

    virtual void addImplementation(Zudorozid::Memory::CSharedPointer<IProtocolClientImplementation> impl) = 0;
    // Waits at most `timeoutMs` for the server's list of protocols.
    virtual bool waitForHandshake(int timeoutMs) = 0;
    // The server's spec of protocol `name`, or null when the server lacks it.
    virtual Zudorozid::Memory::CSharedPointer<IProtocolSpec> getSpec(const std::string& name) = 0;
    // The protocol's top-level object. Null when no implementation was added for it or the
    // version is not offered.
    virtual Zudorozid::Memory::CSharedPointer<CObject>
    bindProtocol(const Zudorozid::Memory::CSharedPointer<IProtocolSpec>& spec, uint32_t version) = 0;
    // Handles waiting messages; with `block`, waits until some arrive. False once the
    // connection is unusable.
    virtual bool dispatchEvents(bool block) = 0;
    virtual Zudorozid::Memory::CSharedPointer<CObject> objectForId(uint32_t id) = 0;
};

} // namespace Zarodezi
