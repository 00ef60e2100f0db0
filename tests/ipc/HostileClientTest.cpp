// Whatever a peer sends, only that peer is dropped (with one warning) and the daemon keeps
// serving everyone else.

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include "ServerProcess.hpp"
#include "ipc/CClientIPCSocket.hpp"
#include "ipc/SocketPath.hpp"
#include "ipc/TessalyCoreSpec.hpp"
#include "platform/wire/CFrameWriter.hpp"
#include "platform/wire/Socket.hpp"
#include "platform/wire/WireDecoder.hpp"

namespace {

using namespace Zarodezi;
using namespace Zarodezi::Wire;

constexpr const char* DISPLAY = "wayland-hostile";

// Lowest byte first, whatever the host's byte order: 1000 (0x3e8) becomes e8 03 00 00.
std::string u32le(uint32_t v) {
    return {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
}

// The length counts the kind byte and the payload but not its own four bytes. A four-byte payload
// gives length 5 and nine bytes in all, with the kind at index 4. Nothing is checked, so tests can
// build frames that break the rules.
std::string frame(uint8_t kind, const std::string& payload) {
    return u32le(uint32_t(payload.size() + 1)) + char(kind) + payload;
}

std::string bindManager(uint32_t id = 1) {
    return CFrameWriter::bind({"tessaly_core", 1, id}).value();
}

// The arguments must come already encoded, each with its type byte in front; leaving them out or
// adding bytes is how the malformed calls are made.
std::string call(uint32_t object, uint32_t method, const std::string& args) {
    return frame(KIND_CALL, u32le(object) + u32le(method) + args);
}

const std::string HELLO = CFrameWriter::hello();
// Addresses object 1, so it is valid only after bindManager() with its default id. Several tests
// send it last and wait for "finder x" as proof that the frames before it were handled.
const std::string SET_FINDER_X =
    call(1, TESSALY_CORE_MANAGER_SET_FINDER, std::string(1, char(TYPE_STRING)) + u32le(1) + "x");

// A bare connection that sends any bytes as they are, without the checks of the real client. It
// owns its descriptor; after a failed connect m_fd is -1, which poll ignores, so the waits below
// simply time out.
class CRawClient {
public:
    CRawClient() {
        const auto fd = Zarodezi::Socket::connectTo(*getSocketPath(DISPLAY));
        m_fd = fd ? fd.value() : -1;
    }
    ~CRawClient() { close(); }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        // Resetting to -1 lets a test close early without the destructor closing the same number
        // again.
        m_fd = -1;
    }
    void send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            pollfd pfd{m_fd, POLLOUT, 0};
            // A peer dropped halfway through its bytes is an expected outcome, so send gives up
            // quietly here and on errors; the tests judge by the server's log and by
            // closedByServer().
            if (::poll(&pfd, 1, 5000) <= 0)
                return;
            const ssize_t n = Zarodezi::Socket::sendSome(m_fd, bytes.data() + done, bytes.size() - done);
            if (n < 0)
                return;
            done += size_t(n);
        }
    }
    // True when the server closes the connection within the timeout.
    bool closedByServer(int timeoutMs = 5000) {
        char buf[65536];
        for (;;) {
            pollfd pfd{m_fd, POLLIN, 0};
            // The timeout restarts with each piece of data. What arrives is thrown away, so
            // nextFrame() cannot return it later.
            if (::poll(&pfd, 1, timeoutMs) <= 0)
                return false;
            const ssize_t n = Zarodezi::Socket::receiveSome(m_fd, buf, sizeof(buf));
            if (n < 0)
                return true;
        }
    }
    int fd() const { return m_fd; }

    // The next complete frame from the server, or an empty string after the timeout.
    std::string nextFrame(int timeoutMs = 5000) {
        for (;;) {
            const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(m_in.data()), m_in.size());
            // One receive may bring several frames or part of one, so bytes already held are tried
            // first. The socket is read only when they contain no complete frame.
            if (const auto peeked = peekFrame(bytes); peeked.ok() && peeked.value()) {
                const size_t size = peeked.value()->totalSize;
                std::string out = m_in.substr(0, size);
                m_in.erase(0, size);
                return out;
            }
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, timeoutMs) <= 0)
                return {};
            char buf[65536];
            const ssize_t n = Zarodezi::Socket::receiveSome(m_fd, buf, sizeof(buf));
            if (n < 0)
                return {};
            m_in.append(buf, size_t(n));
        }
    }

private:
    int m_fd = -1;
    // Bytes received but not yet returned; they carry over from one nextFrame() call to the next.
    std::string m_in;
};

// The directory is declared before the server because members are built in that order, and the
// server needs it for its socket. They are destroyed in reverse, so the server goes first.
class HostileClient : public ::testing::Test {
protected:
    CRuntimeDir dir;
    CServerProcess server{DISPLAY};

    void SetUp() override { ASSERT_TRUE(server.ready()); }

    void expectOthersServed() {
        CClientIPCSocket client(DISPLAY, 2000);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.sendFinder("after"));
        EXPECT_TRUE(server.waitFor("finder after"));
    }

    // A round trip through the server, made before counting log lines so that it has had a turn to
    // handle what was sent earlier.
    void sync() {
        server.command("ping");
        ASSERT_TRUE(server.waitFor("pong"));
    }
};

} // namespace

TEST_F(HostileClient, MalformedInputDropsOnlyThatClient) {
    const std::string handshake = HELLO + bindManager();
    // Each case carries just enough valid frames to get past the earlier checks and reach the one
    // it names. The two array cases sit on either side of the limit: 4,000,000 passes the count
    // check and fails for lack of bytes, 4,000,001 fails on the count itself.
    const struct {
        const char* what;
        std::string bytes;
        const char* warning;
    } cases[] = {
        {"garbage", "\x13\x37 this is not a frame at all", "frame too large"},
        {"a frame claiming 4 GiB", u32le(0xffffffffu) + char(KIND_CALL), "frame too large"},
        {"an empty frame", u32le(0), "empty frame"},
        {"an unknown kind", frame(99, "x"), "unknown frame kind"},
        {"a call before the hello", SET_FINDER_X, "expected a hello"},
        {"a wrong wire version", frame(KIND_HELLO, u32le(2)), "unsupported wire version"},
        {"an unknown protocol", HELLO + frame(KIND_BIND, u32le(5) + "other" + u32le(1) + u32le(1)), "unknown protocol"},
        {"a version not offered", HELLO + frame(KIND_BIND, u32le(12) + "tessaly_core" + u32le(3) + u32le(1)),
         "unsupported protocol version"},
        {"a server-range id", HELLO + bindManager(0x80000000u), "object id out of the client's range"},
        {"an id used twice", handshake + bindManager(1), "object id already in use"},
        {"an unknown object id", handshake + call(77, 0, std::string(1, char(TYPE_UINT)) + u32le(1)),
         "unknown object id 77"},
        {"an unknown method", handshake + call(1, 9, ""), "unknown method 9"},
        {"a string where a u32 belongs", handshake + call(1, 0, std::string(1, char(TYPE_STRING)) + u32le(0)),
         "argument type mismatch"},
        {"a missing argument", handshake + call(1, 0, ""), "truncated argument"},
        {"trailing bytes", handshake + call(1, 0, std::string(1, char(TYPE_UINT)) + u32le(1) + "zz"),
         "trailing bytes in call"},
        {"a NUL inside a string",
         handshake + call(1, 2, std::string(1, char(TYPE_STRING)) + u32le(3) + std::string("a\0b", 3)),
         "string holds a NUL byte"},
        {"a string over 1 MiB", handshake + call(1, 2, std::string(1, char(TYPE_STRING)) + u32le((1u << 20) + 1) + "a"),
         "string too long"},
        {"an array claiming four million strings in a few bytes",
         handshake + call(1, 1, std::string{char(TYPE_ARRAY), char(TYPE_STRING)} + u32le(4'000'000) + u32le(0)),
         "truncated array"},
        {"an array over the count limit",
         handshake + call(1, 1, std::string{char(TYPE_ARRAY), char(TYPE_STRING)} + u32le(4'000'001)), "array too long"},
        {"a call on a destroyed manager", handshake + call(1, TESSALY_CORE_MANAGER_DESTROY, "") + SET_FINDER_X,
         "unknown object id 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string warning = std::string("[WARN] wire: dropping a client: ") + c.warning;
        // All cases share one server and one log, so counts are compared with those taken just
        // before the case.
        const int warningsBefore = server.countInLog(warning);
        const int allBefore = server.countInLog("[WARN]");
        CRawClient bad;
        // A well-behaved client connected before the bad one keeps working after it.
        CClientIPCSocket bystander(DISPLAY, 2000);
        ASSERT_TRUE(bystander.connected());
        bad.send(c.bytes);
        EXPECT_TRUE(bad.closedByServer());
        sync();
        EXPECT_EQ(server.countInLog(warning), warningsBefore + 1) << server.log();
        // Counting every warning as well catches a second, different one for the same client.
        EXPECT_EQ(server.countInLog("[WARN]"), allBefore + 1) << server.log();
        EXPECT_TRUE(bystander.sendFinder("bystander"));
        EXPECT_TRUE(server.waitFor("finder bystander"));
    }
    expectOthersServed();
}

TEST_F(HostileClient, ATruncatedFrameIsReportedWhenTheConnectionEnds) {
    CRawClient bad;
    const std::string whole = HELLO + bindManager() + SET_FINDER_X;
    // Cutting three bytes takes the "x" and the upper half of its length field. The hello and the
    // bind stay whole; only the last frame is short.
    bad.send(whole.substr(0, whole.size() - 3));
    sync();
    EXPECT_EQ(server.countInLog("WARN"), 0); // half a frame is simply waited for
    bad.close();
    sync();
    EXPECT_EQ(server.countInLog("[WARN] wire: dropping a client: connection closed inside a frame"), 1);
    expectOthersServed();
}

TEST_F(HostileClient, SilentAndHalfFinishedClientsNeverBlockTheLoop) {
    CRawClient silent;
    CRawClient half;
    // Length 1000 promises 999 bytes after the kind, but only 13 follow, so this frame stays open
    // for the whole test.
    half.send(HELLO + u32le(1000) + char(KIND_CALL) + "only a little");
    CRawClient greetedOnly;
    greetedOnly.send(HELLO);
    expectOthersServed();
    sync();
    EXPECT_EQ(server.countInLog("WARN"), 0);
}

TEST_F(HostileClient, AClientThatNeverReadsIsDropped) {
    CRawClient lazy;
    std::string getInfo = call(1, TESSALY_CORE_MANAGER_GET_INFO_OBJECT, std::string(1, char(TYPE_NEW_ID)) + u32le(2));
    // The trailing finder call shows that info object 2 exists before the picks start; without it
    // there would be nobody to send them to.
    lazy.send(HELLO + bindManager() + getInfo + SET_FINDER_X);
    ASSERT_TRUE(server.waitFor("finder x"));
    // Far more than the kernel's socket buffer and the server's own bound.
    for (int i = 0; i < 12; ++i)
        server.command("bigpick 900000");
    // All twelve picks must be reported although the client reads nothing, so a full connection
    // may not stall the server.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(server.waitFor("picked"));
    sync();
    EXPECT_EQ(server.countInLog("[WARN] wire: dropping a client: client does not read its messages"), 1);
    EXPECT_TRUE(lazy.closedByServer());
    expectOthersServed();
}

TEST_F(HostileClient, AnInfoObjectHearsNothingAfterItsDestroyRequest) {
    CRawClient client;
    const std::string newInfo2 =
        call(1, TESSALY_CORE_MANAGER_GET_INFO_OBJECT, std::string(1, char(TYPE_NEW_ID)) + u32le(2));
    const std::string newInfo3 =
        call(1, TESSALY_CORE_MANAGER_GET_INFO_OBJECT, std::string(1, char(TYPE_NEW_ID)) + u32le(3));
    client.send(HELLO + bindManager() + newInfo2 + newInfo3 + call(2, TESSALY_CORE_INFO_DESTROY, "") + SET_FINDER_X);
    ASSERT_TRUE(server.waitFor("finder x"));
    // The server's answer to the hello comes first and is taken off here, so the next frame is an
    // event.
    ASSERT_EQ(client.nextFrame()[4], char(KIND_PROTOCOLS));
    server.command("pick chosen");
    // Events go out in the order the info objects were made, so one for 2 would come first.
    const std::string selected = client.nextFrame();
    ASSERT_FALSE(selected.empty());
    // The whole frame is compared, length included: 1 kind byte, 4 for the object, 4 for the
    // method, 1 type byte, 4 for the string length and 6 for "chosen" make 20.
    EXPECT_EQ(selected, call(3, TESSALY_CORE_INFO_SELECTED, std::string(1, char(TYPE_STRING)) + u32le(6) + "chosen"));
    server.command("open");
    EXPECT_EQ(client.nextFrame(),
              call(3, TESSALY_CORE_INFO_VISIBILITY_CHANGED, std::string(1, char(TYPE_UINT)) + u32le(1)));
}

TEST_F(HostileClient, BeforeItsHelloAPeerCannotMakeTheDaemonBufferAFrame) {
    // Four idle connections announcing 200 MiB frames each once cost the daemon 850 MB.
    std::vector<std::unique_ptr<CRawClient>> peers;
    // Each peer sends only 60000 bytes of the 200 MiB it announces, so it must be dropped while
    // its frame is still incomplete. All four stay connected together.
    for (int i = 0; i < 4; ++i) {
        peers.push_back(std::make_unique<CRawClient>());
        peers.back()->send(u32le(200u << 20) + char(KIND_CALL) + std::string(60000, 'x'));
    }
    for (auto& peer : peers)
        EXPECT_TRUE(peer->closedByServer());
    sync();
    EXPECT_EQ(server.countInLog("[WARN] wire: dropping a client: expected a hello"), 4) << server.log();
    expectOthersServed();
}

TEST(HostileClients, FramesThatNeverFinishOrAddUpTooFarAreDropped) {
    CRuntimeDir dir;
    Zarodezi::SServerLimits limits;
    // The cap is 1024 KiB. Each client announces 900 KiB and sends 700, which fits alone, but two
    // make 1400.
    limits.maxBuffered = 1u << 20;
    limits.frameDeadlineMs = 300;
    CServerProcess server(DISPLAY, -1, limits);
    ASSERT_TRUE(server.ready());

    // Within the cap alone, over it together: the one that crosses it goes.
    CRawClient first, second;
    first.send(HELLO + u32le(900u << 10) + char(KIND_CALL) + std::string(700u << 10, 'a'));
    // The round trip gets the first client's bytes counted before the second sends, so the second
    // is the one to cross the cap. It must also follow before the first frame's 300 ms run out.
    server.command("ping");
    ASSERT_TRUE(server.waitFor("pong"));
    second.send(HELLO + u32le(900u << 10) + char(KIND_CALL) + std::string(700u << 10, 'b'));
    EXPECT_TRUE(second.closedByServer());
    EXPECT_EQ(server.countInLog("[WARN] wire: dropping a client: too many bytes waiting across all clients"), 1)
        << server.log();
    // The first one's frame runs out of time.
    EXPECT_TRUE(first.closedByServer());
    EXPECT_EQ(server.countInLog("[WARN] wire: dropping a client: frame not finished in time"), 1) << server.log();

    CClientIPCSocket client(DISPLAY, 2000);
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.sendFinder("after"));
    EXPECT_TRUE(server.waitFor("finder after"));
}

TEST(HostileClients, ClientsBeyondTheCapAreRefused) {
    CRuntimeDir dir;
    Zarodezi::SServerLimits limits;
    limits.maxClients = 2;
    CServerProcess server(DISPLAY, -1, limits);
    ASSERT_TRUE(server.ready());
    CRawClient a, b;
    a.send(HELLO);
    b.send(HELLO);
    // Waiting for both answers makes sure that a and b hold the two places before c connects.
    ASSERT_EQ(a.nextFrame()[4], char(KIND_PROTOCOLS));
    ASSERT_EQ(b.nextFrame()[4], char(KIND_PROTOCOLS));
    CRawClient c;
    EXPECT_TRUE(c.closedByServer());
    EXPECT_EQ(server.countInLog("[WARN] wire: refusing clients beyond 2"), 1) << server.log();
    a.close();
    // Gives the server a turn to notice that a has left, which frees the place the next client
    // takes.
    server.command("ping");
    ASSERT_TRUE(server.waitFor("pong"));
    CClientIPCSocket client(DISPLAY, 2000);
    ASSERT_TRUE(client.connected());
}

TEST_F(HostileClient, OutOfDescriptorsTheDaemonRestsInsteadOfSpinning) {
    server.command("exhaust");
    ASSERT_TRUE(server.waitFor("exhausted"));
    // Connections the daemon cannot accept wait in the listening queue.
    CRawClient waiting[3];
    const auto cpu = [&] {
        server.command("cpu");
        const std::string line = server.next();
        // A line of another form gives -1, which the check on the first reading turns into a
        // failure.
        return line.rfind("cpu ", 0) == 0 ? std::stol(line.substr(4)) : -1L;
    };
    const long before = cpu();
    ::usleep(1'000'000);
    const long used = cpu() - before;
    EXPECT_GE(before, 0);
    // A loop woken again and again by connections it cannot accept would use nearly the whole
    // second, about 1000 ms; 300 leaves room for ordinary work.
    EXPECT_LT(used, 300) << "milliseconds of CPU in one second";

    server.command("release");
    ASSERT_TRUE(server.waitFor("released"));
    expectOthersServed();
}
