/*
 * Runs the server end of the wire protocol on one epoll loop. dispatchEvents accepts clients,
 * reads their bytes and cuts them into frames for handleFrame, which wants a hello first and then
 * turns binds into objects and calls into listener runs. Replies go through queue and flush,
 * straight to the socket when it has room. A failing client is merely marked `broken` on the spot;
 * reapBroken removes it at the end of the dispatch. Add implementations before clients connect,
 * since the protocol list is sent once, in answer to the hello.
 */
#include "platform/wire/CServerSocket.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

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
// Bytes taken from one client per dispatch, so a client streaming a huge list cannot keep
// the loop from everyone else; the rest is read on the next round.
constexpr size_t READ_BUDGET = 4u << 20;
// Frames from this size on give their buffer to the string arrays they carry.
constexpr size_t ADOPT_FROM = 256u << 10;

using Clock = std::chrono::steady_clock;

// The kind byte of the frame at the start of `bytes`, once its header has arrived.
std::optional<uint8_t> frameKind(std::span<const uint8_t> bytes) {
    if (bytes.size() < Wire::HEADER_SIZE)
        return std::nullopt;
    return bytes[4];
}

bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}
} // namespace

CSharedPointer<IServerSocket> IServerSocket::open(const std::string& path) {
    auto socket = CServerSocket::create(path);
    if (!socket)
        return nullptr;
    return std::move(socket).value();
}

CServerSocket::~CServerSocket() {
    // Marking everyone broken lets reapBroken do the teardown while the epoll descriptor is still
    // open. Objects that outlive the server are destroyed and detached, so they keep no pointer to
    // a freed client.
    for (auto& client : m_clients)
        client->broken = true;
    reapBroken();
}

Result<CSharedPointer<CServerSocket>> CServerSocket::create(const std::string& path) {
    CSharedPointer<CServerSocket> socket(new CServerSocket());
    const auto listening = Socket::listenAt(path);
    if (!listening) {
        const std::string why = "cannot listen on " + path + ": " + listening.error().message;
        wireLog(WIRE_TRACE, "wire: " + why);
        return Err(why, listening.error().code);
    }
    socket->m_listen.reset(listening.value());
    socket->m_epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
    // Non-blocking, as is the timer, because dispatchEvents drains both by reading until a read
    // fails; a blocking read would hang there.
    socket->m_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    socket->m_timer.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (!socket->m_epoll || !socket->m_wake || !socket->m_timer)
        return Err("cannot make the event descriptors", errno);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = socket->m_listen.get();
    ::epoll_ctl(socket->m_epoll.get(), EPOLL_CTL_ADD, socket->m_listen.get(), &ev);
    ev.data.fd = socket->m_wake.get();
    ::epoll_ctl(socket->m_epoll.get(), EPOLL_CTL_ADD, socket->m_wake.get(), &ev);
    ev.data.fd = socket->m_timer.get();
    ::epoll_ctl(socket->m_epoll.get(), EPOLL_CTL_ADD, socket->m_timer.get(), &ev);
    return socket;
}

// Takes the listening socket out of the loop or puts it back. Connections go on queuing in the
// kernel meanwhile, and level-triggered epoll reports them once the socket is back. The flag
// prevents adding or removing it twice, which epoll refuses.
void CServerSocket::watchListener(bool watch) {
    if (watch == m_listening)
        return;
    m_listening = watch;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_listen.get();
    ::epoll_ctl(m_epoll.get(), watch ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, m_listen.get(), &ev);
}

size_t CServerSocket::bufferedBytes() const {
    size_t total = 0;
    for (const auto& c : m_clients)
        total += c->in.size();
    return total;
}

// Resumes accepting when the pause is over, drops clients whose frame is overdue, and arms the
// one-shot timer for the earliest moment still ahead. With a frame 2 s old and a deadline of 5000
// ms the timer is set to 3 s. When nothing is pending the zeroed spec disarms it.
void CServerSocket::checkTimes() {
    const auto now = Clock::now();
    if (!m_listening && now >= m_listenAgainAt)
        watchListener(true);
    std::optional<Clock::time_point> next;
    if (!m_listening)
        next = m_listenAgainAt;
    const auto deadline = std::chrono::milliseconds(m_limits.frameDeadlineMs);
    for (const auto& c : m_clients) {
        if (c->broken || !c->frameStarted)
            continue;
        const auto due = *c->frameStarted + deadline;
        if (now >= due) {
            drop(*c, "frame not finished in time");
            continue;
        }
        if (!next || due < *next)
            next = due;
    }
    itimerspec spec{};
    if (next) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*next - now).count();
        const long long wait = std::max<long long>(ns, 1'000'000); // at least 1 ms: 0 would disarm
        spec.it_value.tv_sec = time_t(wait / 1'000'000'000);
        spec.it_value.tv_nsec = long(wait % 1'000'000'000);
    }
    ::timerfd_settime(m_timer.get(), 0, &spec, nullptr);
}

void CServerSocket::addImplementation(CSharedPointer<IProtocolServerImplementation> impl) {
    if (impl && impl->protocol())
        m_impls.push_back(std::move(impl));
}

void CServerSocket::dispatchEvents(bool block) {
    epoll_event events[32];
    int n;
    do {
        n = ::epoll_wait(m_epoll.get(), events, 32, block ? -1 : 0);
    } while (n < 0 && errno == EINTR);

    for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == m_listen.get()) {
            acceptClients();
            continue;
        }
        if (fd == m_wake.get() || fd == m_timer.get()) {
            uint64_t v;
            while (::read(fd, &v, sizeof(v)) > 0) {
            }
            continue;
        }
        auto it = std::find_if(m_clients.begin(), m_clients.end(), [fd](const auto& c) { return c->fd.get() == fd; });
        if (it == m_clients.end())
            continue;
        const CSharedPointer<SClient> client = *it;
        if (client->broken)
            continue;
        if (events[i].events & EPOLLOUT)
            flush(*client);
        if (!client->broken && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
            readClient(*client);
    }
    // Timeouts come first, so clients they drop are reaped in the same round. Reaping waits for
    // the end of the batch: a descriptor closed earlier could be reused by a new client while an
    // event for the old one is still in `events`.
    checkTimes();
    reapBroken();
}

void CServerSocket::acceptClients() {
    for (int i = 0; i < 64; ++i) {
        const int fd = Socket::acceptFrom(m_listen.get());
        if (fd < 0) {
            // The waiting connection stays queued and keeps the socket readable: without a
            // rest the loop would spin on it until a descriptor comes free.
            if (outOfDescriptors(errno)) {
                wireLog(WIRE_TRACE, "wire: out of descriptors, not accepting for a while");
                m_listenAgainAt = Clock::now() + std::chrono::milliseconds(m_limits.acceptPauseMs);
                watchListener(false);
            }
            return;
        }
        // Accepted and closed rather than left queued, since a waiting connection would keep the
        // listening socket readable and the loop spinning.
        if (m_clients.size() >= m_limits.maxClients) {
            if (!m_warnedFull)
                wireLog(WIRE_WARN, "wire: refusing clients beyond " + std::to_string(m_limits.maxClients));
            m_warnedFull = true;
            ::close(fd);
            continue;
        }
        m_warnedFull = false;
        uid_t uid = 0;
        if (!Socket::peerTrusted(fd, uid)) {
            wireLog(WIRE_WARN, "wire: refused a client running as uid " + std::to_string(uid));
            ::close(fd);
            continue;
        }
        auto client = makeShared<SClient>();
        client->server = this;
        client->fd.reset(fd);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, fd, &ev) < 0)
            continue;
        m_clients.push_back(std::move(client));
        wireLog(WIRE_TRACE, "wire: client connected");
    }
}

// Reads until the socket has no more, the budget is used up or the client breaks, handling
// complete frames after each read. `consumed` marks how much of client.in is done; that part is
// erased in one go at the end, so leftover bytes move once. Three 20-byte frames and 5 bytes of a
// fourth take consumed to 60 and leave 5 bytes in the buffer.
void CServerSocket::readClient(SClient& client) {
    size_t budget = READ_BUDGET;
    size_t consumed = 0;
    while (budget > 0 && !client.broken) {
        const ssize_t n = Socket::receiveAppend(client.fd.get(), client.in);
        if (n < 0) {
            // End of stream: a normal goodbye unless it cut a frame in half.
            const bool partial = client.in.size() > consumed;
            if (partial) {
                drop(client, "connection closed inside a frame");
            } else {
                client.broken = true;
                wireLog(WIRE_TRACE, "wire: client disconnected");
            }
            break;
        }
        if (n == 0)
            break;
        budget -= std::min<size_t>(budget, size_t(n));

        for (;;) {
            // Taken anew for each frame, as adoptArrays may have given the buffer away while the
            // previous one was handled.
            const auto pending = client.in.bytes().subspan(consumed);
            auto peeked = Wire::peekFrame(pending);
            if (!peeked) {
                drop(client, peeked.error().message);
                break;
            }
            if (!peeked.value()) {
                // Before its greeting a peer gets to send a hello and nothing else, so a header
                // announcing anything else is refused before its bytes are buffered.
                const auto kind = frameKind(pending);
                if (!client.greeted && kind && *kind != Wire::KIND_HELLO)
                    drop(client, "expected a hello");
                break; // still arriving
            }
            const Wire::SFrame& frame = *peeked.value();
            if (auto handled = handleFrame(client, frame); !handled) {
                drop(client, handled.error().message);
                break;
            }
            // A frame whose buffer was handed on leaves an empty one behind.
            consumed = client.in.empty() ? 0 : consumed + frame.totalSize;
            client.frameStarted.reset();
            if (client.broken)
                break;
        }
        if (client.broken)
            break;
        // The clock starts with the first bytes of an unfinished frame and later ones do not
        // restart it, so a client sending a byte at a time still meets the deadline in checkTimes.
        if (client.in.size() > consumed && !client.frameStarted)
            client.frameStarted = Clock::now();
        // bufferedBytes still counts this client's handled bytes, hence the subtraction. The
        // client whose read passes the limit is the one dropped, even if others hold more.
        if (bufferedBytes() - consumed > m_limits.maxBuffered) {
            drop(client, "too many bytes waiting across all clients");
            break;
        }
    }
    if (consumed > 0 && !client.broken) {
        client.in.eraseFront(consumed);
        if (client.in.capacity() > 2 * Socket::READ_CHUNK && client.in.size() < Socket::READ_CHUNK)
            client.in.shrinkToFit();
    }
}

// Runs one frame. An error returned from here makes readClient drop the client with that text as
// the reason, so a refused request ends the connection. The first frame must be a hello of exactly
// WIRE_VERSION.
Result<void> CServerSocket::handleFrame(SClient& client, const Wire::SFrame& frame) {
    if (!client.greeted) {
        if (frame.kind != Wire::KIND_HELLO)
            return Err("expected a hello");
        if (TRY(Wire::decodeHello(frame.payload)) != Wire::WIRE_VERSION)
            return Err("unsupported wire version");
        client.greeted = true;
        std::vector<Wire::SRemoteProtocol> protocols;
        for (const auto& impl : m_impls) {
            const auto spec = impl->protocol();
            Wire::SRemoteProtocol p{spec->specName(), spec->specVer(), {}};
            for (const auto& obj : spec->objects())
                p.objects.push_back({obj->objectName(), obj->c2s(), obj->s2c()});
            protocols.push_back(std::move(p));
        }
        queue(client, TRY(Wire::CFrameWriter::protocols(protocols)));
        return {};
    }
    switch (frame.kind) {
        case Wire::KIND_BIND: return handleBind(client, frame.payload);
        case Wire::KIND_CALL: return handleCall(client, frame.payload);
        default: return Err("unexpected frame kind");
    }
}

// Shared by binds, calls that create an object, and createObject. Zero is refused because in a
// call it means that no object is created.
Result<void> CServerSocket::idAcceptable(const SClient& client, uint32_t id) const {
    if (id == 0 || id > Wire::CLIENT_ID_MAX)
        return Err("object id out of the client's range");
    if (client.objects.contains(id))
        return Err("object id already in use");
    if (client.objects.size() >= MAX_OBJECTS_PER_CLIENT)
        return Err("too many objects");
    return {};
}

// Finds the implementation by protocol name and creates the protocol's first object type under the
// id the client chose. The version must be at least 1 and above neither the implementation's nor
// the spec's: with 3 and 5 there, a bind of 3 passes and 4 is refused.
Result<void> CServerSocket::handleBind(SClient& client, std::span<const uint8_t> payload) {
    const Wire::SBind bind = TRY(Wire::decodeBind(payload));
    for (const auto& impl : m_impls) {
        const auto spec = impl->protocol();
        if (spec->specName() != bind.protocol)
            continue;
        const auto objects = spec->objects();
        if (objects.empty())
            return Err("protocol without objects");
        CSharedPointer<SServerObjectImplementation> record;
        for (const auto& r : impl->implementation())
            if (r && r->objectName == objects[0]->objectName())
                record = r;
        if (!record || bind.version == 0 || bind.version > record->version || bind.version > spec->specVer())
            return Err("unsupported protocol version");
        TRY(idAcceptable(client, bind.newId));
        auto object = makeShared<CObject>(&client, objects[0], bind.newId, true);
        client.objects.emplace(bind.newId, object);
        if (record->onBind)
            record->onBind(object);
        return {};
    }
    return Err("unknown protocol");
}

// Decodes the arguments against the method's own spec and runs the listener. For a creating method
// the id is checked here, but the object is not made here; a listener does that through
// createObject.
Result<void> CServerSocket::handleCall(SClient& client, std::span<const uint8_t> payload) {
    const Wire::SCallHeader header = TRY(Wire::decodeCallHeader(payload));
    auto it = client.objects.find(header.objectId);
    if (it == client.objects.end())
        return Err("unknown object id " + std::to_string(header.objectId));
    const CSharedPointer<CObject> object = it->second;
    const auto& methods = object->spec().c2s();
    if (header.method >= methods.size())
        return Err("unknown method " + std::to_string(header.method));
    const SMethod& method = methods[header.method];
    Wire::SCallArgs args;
    // Listeners take arrays in their wire form; the frame outlives the dispatch below.
    args.arraysAsViews = true;
    TRY(Wire::decodeCallArgs(payload, method, args));
    adoptArrays(client, payload, args);
    if (!method.returnsType.empty())
        TRY(idAcceptable(client, args.newId));

    SMessage message{args.newId, &args.args};
    object->dispatchIncoming(header.method, message);
    if (method.isDestructor) {
        // Comes after the listener, which still sees a live object. The map entry goes first, so
        // the id is no longer in use when the destroy handler runs; the local `object` keeps the
        // object alive until then.
        client.objects.erase(object->id());
        object->markDestroyed();
        object->detach();
    }
    return {};
}

void CServerSocket::adoptArrays(SClient& client, std::span<const uint8_t> payload, Wire::SCallArgs& args) {
    // The frame must be large enough and also the last in the buffer, since bytes behind it belong
    // to the next frame and would be lost from the input. With two 300 KiB frames buffered, the
    // first keeps plain views and the second takes the whole buffer.
    const bool big = payload.size() >= ADOPT_FROM;
    const bool last = payload.data() + payload.size() == client.in.data() + client.in.size();
    if (!big || !last)
        return;
    bool hasArray = false;
    for (const auto& arg : args.args)
        hasArray = hasArray || arg.type == TYPE_ARRAY;
    if (!hasArray)
        return;
    // The frame ends the buffer: the buffer becomes the arrays' owner, so a listener can keep
    // a big list where it arrived instead of copying it. The block moves, not the bytes.
    // Not shrunk: that could move the block the decoded arrays point into. The room beyond
    // the frame was never written, so in a block of its own it holds no memory.
    auto owner = makeShared<Zudorozid::Memory::CByteBuffer>(std::move(client.in));
    for (auto& arg : args.args)
        if (arg.type == TYPE_ARRAY)
            arg.strings = Wire::CStringArrayView(arg.strings, owner);
}

bool CServerSocket::SClient::sendCall(CObject& object, const SMethod& method, uint32_t newId,
                                      std::span<const Wire::CArgument> args) {
    if (broken)
        return false;
    const auto bytes = Wire::CFrameWriter::call(object.id(), method, newId, args);
    if (!bytes) {
        wireLog(WIRE_WARN, "wire: not sending " + object.objectName() + " event: " + bytes.error().message);
        return false;
    }
    server->queue(*this, bytes.value());
    // queue may have dropped the client, so success is read back from `broken`. True means queued,
    // not delivered.
    return !broken;
}

void CServerSocket::queue(SClient& client, const std::string& bytes) {
    if (client.broken)
        return;
    if (client.out.size() - client.outSent + bytes.size() > MAX_OUTGOING) {
        drop(client, "client does not read its messages");
        return;
    }
    client.out += bytes;
    flush(client);
}

// Sends what the kernel takes now. Progress is kept in outSent rather than by erasing the front,
// and both are reset once everything is out. So, unless the send failed, `out` is empty after this
// exactly when nothing is pending, which updateInterest relies on.
void CServerSocket::flush(SClient& client) {
    while (client.outSent < client.out.size()) {
        const ssize_t n =
            Socket::sendSome(client.fd.get(), client.out.data() + client.outSent, client.out.size() - client.outSent);
        if (n < 0) {
            // Gone mid-write: an ordinary disconnect, seen again by the reader.
            client.broken = true;
            // A send may come from outside dispatchEvents, and a loop blocked in epoll_wait has to
            // wake to reap the client.
            wakeLoop();
            return;
        }
        if (n == 0)
            break;
        client.outSent += size_t(n);
    }
    if (client.outSent == client.out.size()) {
        client.out.clear();
        client.outSent = 0;
    }
    updateInterest(client);
}

// Write interest is on just while bytes wait: a socket with room stays writable, and the loop
// would spin on it.
void CServerSocket::updateInterest(SClient& client) {
    const bool want = !client.out.empty();
    if (want == client.wantWrite)
        return;
    client.wantWrite = want;
    epoll_event ev{};
    ev.events = EPOLLIN | (want ? EPOLLOUT : 0u);
    ev.data.fd = client.fd.get();
    ::epoll_ctl(m_epoll.get(), EPOLL_CTL_MOD, client.fd.get(), &ev);
}

// Marks the client and tries once to send the reason, ignoring whether it went out. The client is
// not freed here, because callers up the stack still use it. Id 0 in the message names no object,
// as idAcceptable refuses it.
void CServerSocket::drop(SClient& client, const std::string& why) {
    if (client.broken)
        return;
    client.broken = true;
    wireLog(WIRE_WARN, "wire: dropping a client: " + why);
    // Only between frames: after a partly sent frame the reason would be read as its rest.
    if (client.outSent == client.out.size()) {
        const std::string fatal = Wire::CFrameWriter::fatal(0, why);
        Socket::sendSome(client.fd.get(), fatal.data(), fatal.size());
    }
    wakeLoop();
}

// Adds one to the eventfd, which stays readable until drained, so several wakes merge into one. A
// write that fails because the counter is full loses nothing: the loop is due to wake anyway.
void CServerSocket::wakeLoop() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof(one));
}

// Moves broken clients out of m_clients before destroy handlers run, so a handler that looks up
// clients finds just the remaining ones and cannot disturb the erase. The descriptor is closed
// last, since removing it from epoll needs it open.
void CServerSocket::reapBroken() {
    std::vector<CSharedPointer<SClient>> gone;
    std::erase_if(m_clients, [&](const CSharedPointer<SClient>& c) {
        if (!c->broken)
            return false;
        gone.push_back(c);
        return true;
    });
    for (const auto& client : gone) {
        ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, client->fd.get(), nullptr);
        CObject::detachAll(client->objects);
        client->fd.reset();
    }
}

// Compares addresses without following `connection`, so a pointer to a client already reaped is
// not dereferenced.
CServerSocket::SClient* CServerSocket::clientFor(IConnection* connection) {
    for (const auto& c : m_clients)
        if (c.get() == connection)
            return c.get();
    return nullptr;
}

CSharedPointer<IProtocolObjectSpec> CServerSocket::findObjectSpec(const std::string& name) {
    for (const auto& impl : m_impls)
        for (const auto& obj : impl->protocol()->objects())
            if (obj->objectName() == name)
                return obj;
    return nullptr;
}

// Makes an object under an id that passes idAcceptable, such as the newId a listener gets. A null
// parent is allowed; a given one must be on the same connection, and a detached one fails because
// its owner is null. A refusal returns null and leaves the connection open.
CSharedPointer<CObject> CServerSocket::createObject(IConnection* connection, const CSharedPointer<CObject>& parent,
                                                    const std::string& objectType, uint32_t id) {
    SClient* client = clientFor(connection);
    if (!client || client->broken || (parent && parent->owner() != connection))
        return nullptr;
    const auto spec = findObjectSpec(objectType);
    if (!spec || !idAcceptable(*client, id))
        return nullptr;
    auto object = makeShared<CObject>(client, spec, id, true);
    client->objects.emplace(id, object);
    return object;
}

} // namespace Zarodezi
