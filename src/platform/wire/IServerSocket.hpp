#pragma once

#include <cstdint>
#include <string>

#include "platform/util/Memory.hpp"
#include "platform/wire/CObject.hpp"
#include "platform/wire/IConnection.hpp"
#include "platform/wire/IProtocolServerImplementation.hpp"

namespace Zarodezi {

// Per-client outgoing bytes the server keeps; a client that lets more pile up is dropped.
constexpr size_t MAX_OUTGOING = 4u << 20;
// Live objects one client may hold.
constexpr size_t MAX_OBJECTS_PER_CLIENT = 1024;

// What the server spends on peers at most. Nobody needs more than a handful of clients; the
// rest bounds what connections that never finish (or never start) a frame can cost.
struct SServerLimits {
    size_t maxClients = 256;
    // Bytes of unfinished frames buffered across all clients: one largest frame and then some.
    size_t maxBuffered = 320u << 20;
    // A frame whose first byte has arrived must be whole by then.
    int frameDeadlineMs = 10000;
    // When accepting fails for lack of descriptors, the listening socket rests this long
    // instead of waking the loop again at once.
    int acceptPauseMs = 250;
};

class IServerSocket {
public:
    // Listens at `path` (the file must not exist). Null on failure.
    static Zudorozid::Memory::CSharedPointer<IServerSocket> open(const std::string& path);

    virtual ~IServerSocket() = default;

    virtual void addImplementation(Zudorozid::Memory::CSharedPointer<IProtocolServerImplementation> impl) = 0;
    virtual void setLimits(const SServerLimits& limits) = 0;
    // Readable whenever dispatchEvents has work: new clients, incoming bytes, pending output.
    virtual int extractLoopFD() = 0;
    // Handles what is waiting; listeners run inside. With `block`, waits for something first.
    // A misbehaving client is dropped with one warning; the others are unaffected.
    virtual void dispatchEvents(bool block) = 0;
    // A new object of type `objectType` with the id the client chose, on `client`.
    virtual Zudorozid::Memory::CSharedPointer<CObject>
    createObject(IConnection* client, const Zudorozid::Memory::CSharedPointer<CObject>& parent,
                 const std::string& objectType, uint32_t id) = 0;
};

} // namespace Zarodezi
