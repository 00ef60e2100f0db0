#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/wire/WireFormat.hpp"

namespace Zarodezi {

class CObject;

// One end of one connection, as its objects see it: the server's record of a client, or the
// client socket itself. Objects send through it.
class IConnection {
public:
    virtual ~IConnection() = default;

    // Encodes and sends (or queues) a call on `object`. Returns false when the call does not
    // match the method's spec, does not fit the limits, or the connection is unusable.
    virtual bool sendCall(CObject& object, const SMethod& method, uint32_t newId,
                          std::span<const Wire::CArgument> args) = 0;
    // Makes a new object id for a method that creates an object.
    virtual uint32_t allocateId() = 0;
    // Registers the object a call of ours created, under `id`.
    virtual void adoptCreated(const std::string& objectType, uint32_t id) = 0;
    virtual bool usable() const = 0;
};

} // namespace Zarodezi
