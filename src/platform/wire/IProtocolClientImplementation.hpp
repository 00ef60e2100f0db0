/*
 * Interface through which a client supplies a protocol's spec together with a list of object type
 * names and versions, the client-side mirror of the server's implementation interface.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/util/Memory.hpp"
#include "platform/wire/IProtocolSpec.hpp"

namespace Zarodezi {

struct SClientObjectImplementation {
    std::string objectName;
    uint32_t version = 0;
};

class IProtocolClientImplementation {
public:
    virtual ~IProtocolClientImplementation() = default;

    virtual Zudorozid::Memory::CSharedPointer<IProtocolSpec> protocol() = 0;
    virtual std::vector<Zudorozid::Memory::CSharedPointer<SClientObjectImplementation>> implementation() = 0;
};

} // namespace Zarodezi
