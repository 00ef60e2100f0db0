#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/util/Memory.hpp"
#include "platform/wire/IProtocolObjectSpec.hpp"

namespace Zarodezi {

// A protocol: a name, a version and its object types. The first object type is the one a
// client gets when it binds the protocol.
class IProtocolSpec {
public:
    virtual ~IProtocolSpec() = default;

    virtual std::string specName() const = 0;
    virtual uint32_t specVer() const = 0;
    virtual std::vector<Zudorozid::Memory::CSharedPointer<IProtocolObjectSpec>> objects() const = 0;
};

} // namespace Zarodezi
