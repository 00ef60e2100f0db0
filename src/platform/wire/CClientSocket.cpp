/*
 * Runs the client end of a wire connection: it connects, checks the peer, greets it, and then
 * turns incoming bytes into events on objects. fill appends bytes to m_in, and processFrames takes
 * complete frames from it, storing the server's protocols first and dispatching calls to the
 * objects in m_objects afterwards. Callers must get through waitForHandshake before getSpec or
 * bindProtocol can succeed, and then call dispatchEvents repeatedly. Bad frames and failed writes
 * end in breakConnection, after which the socket stays unusable.
 */
#include "platform/wire/CClientSocket.hpp"

#include <cerrno>
#include <chrono>
#include <poll.h>

#include "platform/wire/CFrameWriter.hpp"
#include "platform/wire/Socket.hpp"
#include "platform/wire/WireDecoder.hpp"
#include "platform/wire/WireLog.hpp"

namespace Zarodezi {

using Zudorozid::Err;
using Zudorozid::Result;
using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::makeShared;

namespace {

// Holds its own object description, so the method tables it returns by reference live as long as
// the spec.
class CRemoteObjectSpec : public IProtocolObjectSpec {
public:
    explicit CRemoteObjectSpec(Wire::SRemoteObject o) : m_o(std::move(o)) {}
    std::string objectName() const override { return m_o.name; }
    const std::vector<SMethod>& c2s() const override { return m_o.c2s; }
    const std::vector<SMethod>& s2c() const override { return m_o.s2c; }

private:
    Wire::SRemoteObject m_o;
};

// Presents one entry of the server's handshake as a spec. Objects keep the order they were sent
// in, which matters because bindProtocol takes the first one as the object to bind.
class CRemoteProtocolSpec : public IProtocolSpec {
public:
    explicit CRemoteProtocolSpec(const Wire::SRemoteProtocol& p) : m_name(p.name), m_version(p.version) {
        for (const auto& o : p.objects)
            m_objects.push_back(makeShared<CRemoteObjectSpec>(o));
    }
    std::string specName() const override { return m_name; }
    uint32_t specVer() const override { return m_version; }
    std::vector<CSharedPointer<IProtocolObjectSpec>> objects() const override { return m_objects; }

private:
    std::string m_name;
    uint32_t m_version;
    std::vector<CSharedPointer<IProtocolObjectSpec>> m_objects;
};

} // namespace

// Drops the error text of create; the caller learns only that there is no connection.
CSharedPointer<IClientSocket> IClientSocket::open(const std::string& path) {
    auto socket = CClientSocket::create(path);
    if (!socket)
        return nullptr;
    return std::move(socket).value();
}

// Objects handed out by bindProtocol may be held longer than the socket they were built with, so
// they are detached before it goes.
CClientSocket::~CClientSocket() {
    breakConnection();
}

Result<CSharedPointer<CClientSocket>> CClientSocket::create(const std::string& path) {
    CSharedPointer<CClientSocket> socket(new CClientSocket());
    socket->m_fd.reset(TRY(Socket::connectTo(path)));
    uid_t uid = 0;
    // Checked before the greeting, so a refused peer is sent nothing.
    if (!Socket::peerTrusted(socket->m_fd.get(), uid)) {
        const std::string why = "the socket's owner runs as uid " + std::to_string(uid) + ", not connecting";
        wireLog(WIRE_TRACE, "wire: " + why);
        socket->m_fd.reset();
        return Err(why);
    }
    if (!socket->writeAll(Wire::CFrameWriter::hello()))
        return Err("cannot greet the server");
    return socket;
}

// Entries without a protocol are left out here because bindProtocol dereferences impl->protocol()
// without a check.
void CClientSocket::addImplementation(CSharedPointer<IProtocolClientImplementation> impl) {
    if (impl && impl->protocol())
        m_impls.push_back(std::move(impl));
}

// False means broken, already at the end, or a failed poll. The call that discovers the end still
// returns true, so the caller goes on to process what came in with it.
bool CClientSocket::fill(int timeoutMs) {
    if (m_broken || m_eof)
        return false;
    pollfd pfd{m_fd.get(), POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&pfd, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return false;
    if (rc == 0)
        return true; // a timeout is not a failure
    for (;;) {
        const ssize_t n = Socket::receiveAppend(m_fd.get(), m_in);
        // Frames that arrived before the end are still handled; the end is acted on after them.
        if (n < 0)
            m_eof = true;
        // A full chunk may have more behind it, so the loop asks again; a shorter read, or the
        // negative result, ends it.
        if (n < ssize_t(Socket::READ_CHUNK))
            return true;
    }
}

// Works through m_in by offset and cuts the handled frames off once, after the loop. An incomplete
// frame stays in the buffer for the next call. Any failure breaks the connection here, so callers
// need only pass the false on.
bool CClientSocket::processFrames(bool& handledAny) {
    size_t consumed = 0;
    bool ok = true;
    while (ok) {
        const auto peeked = Wire::peekFrame(m_in.bytes().subspan(consumed));
        if (!peeked) {
            wireLog(WIRE_TRACE, "wire: bad message from the server: " + peeked.error().message);
            ok = false;
            break;
        }
        if (!peeked.value())
            break; // still arriving
        const Wire::SFrame& frame = *peeked.value();
        // Counted before the frame is handled, so that the `continue` for an unknown object still
        // moves past it.
        consumed += frame.totalSize;
        handledAny = true;
        // The protocol list is accepted once and calls only after it; a second list or an early
        // call falls through to the unexpected-message branch and ends the connection.
        if (frame.kind == Wire::KIND_PROTOCOLS && !m_handshakeDone) {
            auto remote = Wire::decodeProtocols(frame.payload);
            if (!remote) {
                wireLog(WIRE_TRACE, "wire: bad handshake from the server: " + remote.error().message);
                ok = false;
                break;
            }
            m_remote = std::move(remote).value();
            m_handshakeDone = true;
        } else if (frame.kind == Wire::KIND_CALL && m_handshakeDone) {
            const auto header = Wire::decodeCallHeader(frame.payload);
            if (!header) {
                ok = false;
                break;
            }
            // This copy of the pointer keeps the object alive through its handler and for
            // markDestroyed, after the map has let go of it.
            const CSharedPointer<CObject> object = objectForId(header->objectId);
            // An event may cross our own destructor call; it is not an error.
            if (!object)
                continue;
            const auto& methods = object->spec().s2c();
            // The method number comes from the server and indexes the table below: with three
            // methods, 0 to 2 pass and 3 ends the connection.
            if (header->method >= methods.size()) {
                wireLog(WIRE_TRACE, "wire: bad event from the server: unknown method");
                ok = false;
                break;
            }
            Wire::SCallArgs args;
            if (const auto decoded = Wire::decodeCallArgs(frame.payload, methods[header->method], args); !decoded) {
                wireLog(WIRE_TRACE, "wire: bad event from the server: " + decoded.error().message);
                ok = false;
                break;
            }
            // Points at the local args, so the message is good only during the dispatch.
            SMessage message{args.newId, &args.args};
            object->dispatchIncoming(header->method, message);
            // The destructor event itself is delivered first; later events for this id find no
            // object and are skipped.
            if (methods[header->method].isDestructor) {
                m_objects.erase(header->objectId);
                object->markDestroyed();
            }
        } else if (frame.kind == Wire::KIND_FATAL) {
            // An unreadable reason still ends the connection, with the reason left out.
            const auto fatal = Wire::decodeFatal(frame.payload);
            wireLog(WIRE_TRACE, "wire: the server closed the connection: " + (fatal ? fatal->message : ""));
            ok = false;
            break;
        } else {
            wireLog(WIRE_TRACE, "wire: unexpected message from the server");
            ok = false;
            break;
        }
    }
    m_in.eraseFront(consumed);
    if (!ok)
        breakConnection();
    return ok;
}

// Looks at the buffer before waiting, and tests for the handshake before the end of the stream, so
// a server that sends its protocols and closes at once still counts as a success.
bool CClientSocket::waitForHandshake(int timeoutMs) {
    using clock = std::chrono::steady_clock;
    // One fixed deadline covers all rounds: with 5000 ms allowed and 2000 used by a partial frame,
    // the next fill waits at most 3000.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        bool handled = false;
        if (!processFrames(handled))
            return false;
        if (m_handshakeDone)
            return true;
        if (m_broken || m_eof)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0 || !fill(int(left)))
            return false;
    }
}

// Builds a new spec on each call. Before the handshake m_remote is empty, so every name gives
// null.
CSharedPointer<IProtocolSpec> CClientSocket::getSpec(const std::string& name) {
    for (const auto& p : m_remote)
        if (p.name == name)
            return makeShared<CRemoteProtocolSpec>(p);
    return nullptr;
}

// Binds the first object of a protocol. Null comes back for a version outside 1 to specVer, for a
// protocol without objects or a local implementation, and when the request cannot be written.
CSharedPointer<CObject> CClientSocket::bindProtocol(const CSharedPointer<IProtocolSpec>& spec, uint32_t version) {
    if (!spec || m_broken || !m_handshakeDone || version == 0 || version > spec->specVer())
        return nullptr;
    const auto objects = spec->objects();
    if (objects.empty())
        return nullptr;
    bool implemented = false;
    for (const auto& impl : m_impls) {
        if (impl->protocol()->specName() != spec->specName())
            continue;
        for (const auto& r : impl->implementation())
            if (r && r->objectName == objects[0]->objectName() && r->version >= version)
                implemented = true;
    }
    if (!implemented)
        return nullptr;

    const uint32_t id = allocateId();
    const auto bytes = Wire::CFrameWriter::bind({spec->specName(), version, id});
    if (!bytes || !writeAll(bytes.value()))
        return nullptr;
    // Kept because adoptCreated looks up the types of later objects in the bound specs.
    m_boundSpecs.push_back(spec);
    auto object = makeShared<CObject>(this, objects[0], id, false);
    m_objects.emplace(id, object);
    return object;
}

// Returns true once at least one frame was handled. Without blocking it also returns true when
// nothing new has arrived; with blocking it waits through partial frames until one is complete.
bool CClientSocket::dispatchEvents(bool block) {
    for (;;) {
        bool handled = false;
        if (!processFrames(handled))
            return false;
        if (handled)
            return true;
        // Reached only when no complete frame is left, so everything sent before the end has been
        // dispatched.
        if (m_broken || m_eof) {
            breakConnection();
            return false;
        }
        const size_t before = m_in.size();
        if (!fill(block ? -1 : 0)) {
            breakConnection();
            return false;
        }
        // New bytes or a newly seen end call for another round: the first may complete a frame,
        // the second must break the connection.
        if (!block && !m_eof && m_in.size() == before)
            return true;
    }
}

CSharedPointer<CObject> CClientSocket::objectForId(uint32_t id) {
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second;
}

bool CClientSocket::sendCall(CObject& object, const SMethod& method, uint32_t newId,
                             std::span<const Wire::CArgument> args) {
    if (m_broken)
        return false;
    // A frame that cannot be built fails only this call; nothing was sent, so the connection stays
    // usable.
    const auto frame = Wire::CFrameWriter::callParts(object.id(), method, newId, args);
    if (!frame) {
        wireLog(WIRE_TRACE, "wire: not sending " + object.objectName() + " request: " + frame.error().message);
        return false;
    }
    // If the tail fails after the head went out, writeAll has already broken the connection, so no
    // other frame can follow the half-sent one.
    return writeAll(frame->head) && writeAll(frame->tail);
}

// Ids run from 1 to CLIENT_ID_MAX and are not reused; 0 says they have run out.
uint32_t CClientSocket::allocateId() {
    if (m_nextId > Wire::CLIENT_ID_MAX)
        return 0;
    return m_nextId++;
}

// The first bound spec with an object of that name decides the type. An unknown name adds nothing,
// and an id already in the map keeps its object.
void CClientSocket::adoptCreated(const std::string& objectType, uint32_t id) {
    for (const auto& spec : m_boundSpecs)
        for (const auto& obj : spec->objects())
            if (obj->objectName() == objectType) {
                m_objects.emplace(id, makeShared<CObject>(this, obj, id, false));
                return;
            }
}

// Sends everything or breaks the connection, waiting without a time limit. If 6 of 10 bytes go out
// and the next attempt returns 0, it polls and then continues with the last 4.
bool CClientSocket::writeAll(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (m_broken)
            return false;
        const ssize_t n = Socket::sendSome(m_fd.get(), bytes.data() + sent, bytes.size() - sent);
        if (n < 0) {
            breakConnection();
            return false;
        }
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        // The server reads as it goes; wait for room.
        pollfd pfd{m_fd.get(), POLLOUT, 0};
        int rc;
        do {
            rc = ::poll(&pfd, 1, -1);
        } while (rc < 0 && errno == EINTR);
        if (rc < 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            breakConnection();
            return false;
        }
    }
    return true;
}

void CClientSocket::breakConnection() {
    if (m_broken)
        return;
    // Set before detaching, so repeated calls return early and usable() is already false while
    // objects are being detached.
    m_broken = true;
    CObject::detachAll(m_objects);
}

} // namespace Zarodezi
