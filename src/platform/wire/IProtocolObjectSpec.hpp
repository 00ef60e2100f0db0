#pragma once

#include <string>
#include <vector>

#include "platform/wire/SMethod.hpp"

namespace Zarodezi {

// One object type of a protocol: its name and its methods, indexed by position.
class IProtocolObjectSpec {
public:
    virtual ~IProtocolObjectSpec() = default;

    virtual std::string objectName() const = 0;
    // Requests, client to server.
    virtual const std::vector<SMethod>& c2s() const = 0;
    // Events, server to client.
    virtual const std::vector<SMethod>& s2c() const = 0;
};

} // namespace Zarodezi
