#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/util/Memory.hpp"
#include "platform/wire/IProtocolSpec.hpp"

namespace Zarodezi {

class CObject;

// Server side of one object type. `onBind` is set only on the protocol's top-level object
// type and receives every object a client binds.
struct SServerObjectImplementation {
    std::string objectName;
    uint32_t version = 0;
    std::function<void(Zudorozid::Memory::CSharedPointer<CObject>)> onBind;
};

class IProtocolServerImplementation {
public:
    virtual ~IProtocolServerImplementation() = default;

    virtual Zudorozid::Memory::CSharedPointer<IProtocolSpec> protocol() = 0;
    virtual std::vector<Zudorozid::Memory::CSharedPointer<SServerObjectImplementation>> implementation() = 0;
};

} // namespace Zarodezi
