/*
 * Runs the client road against an absent, a silent, a working and a foreign-owned server, and
 * checks the exit status, the printed line and which peers are accepted. Each test makes its
 * CRuntimeDir before anything looks up the socket path, since that path goes through the runtime
 * directory. Roads run inside a CChild, whose wait() hands back status and output. The two tests
 * that change users need root and skip themselves otherwise.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ServerProcess.hpp"
#include "ipc/CClientIPCSocket.hpp"
#include "ipc/ClientRoad.hpp"
#include "ipc/SocketPath.hpp"
#include "platform/wire/WireFormat.hpp"

namespace {

constexpr const char* DISPLAY = "wayland-road";
const std::string STARTING_UP =
    "[ERR] Another instance is running, but its IPC socket is unavailable (probably starting up)\n";

// A socket that accepts connections (in the kernel's backlog) but never answers, like an
// instance still building its finders.
int silentListener(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying one byte less than the array holds leaves the last zero of the cleared struct in
    // place, so the path stays terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 8) != 0)
        return -1;
    return fd;
}

} // namespace

TEST(ClientRoad, NoRunningInstanceMeansStartingUp) {
    CRuntimeDir dir;
    SStartOptions options;
    CChild noSocket([&] { return runClientRoad(options, DISPLAY); });
    const SChildResult r = noSocket.wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, STARTING_UP);

    ::unsetenv("XDG_RUNTIME_DIR");
    // This child starts after the variable is gone, and only its status is checked, not its text.
    CChild noDir([&] { return runClientRoad(options, DISPLAY); });
    EXPECT_EQ(noDir.wait().status, 1);
}

TEST(ClientRoad, AnInstanceThatNeverAnswersTimesOut) {
    CRuntimeDir dir;
    const int listener = silentListener(*getSocketPath(DISPLAY));
    ASSERT_GE(listener, 0);
    EXPECT_FALSE(CClientIPCSocket(DISPLAY, 100).connected());

    // The real road waits its full handshake time, then gives up.
    SStartOptions options;
    CChild road([&] { return runClientRoad(options, DISPLAY); });
    // The extra 5000 ms let the road reach its own timeout before this wait ends.
    const SChildResult r = road.wait(CClientIPCSocket::handshakeLimitMs() + 5000);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, STARTING_UP);
    ::close(listener);
}

TEST(ClientRoad, ListsOverTheLimitsAreRefusedBeforeSending) {
    using namespace Zarodezi::Wire;
    // One oversized string refuses the whole list: MAX_STRING bytes fit, MAX_STRING + 1 do not,
    // even beside a short "ok".
    const struct {
        const char* what;
        std::vector<std::string> options;
        bool fits;
    } cases[] = {
        {"empty list", {}, true},
        {"empty strings", {"", "", ""}, true},
        {"longest string", {std::string(MAX_STRING, 'a')}, true},
        {"string one byte too long", {"ok", std::string(MAX_STRING + 1, 'a')}, false},
        // Only what precedes a NUL byte is sent.
        {"NUL cuts the string", {std::string(MAX_STRING, 'a') + std::string(1, '\0') + "tail"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CClientIPCSocket::optionsFit(c.options), c.fits) << c.what;

    CRuntimeDir dir;
    CServerProcess server(DISPLAY);
    ASSERT_TRUE(server.ready());
    SStartOptions options;
    options.options = {"fine", std::string(MAX_STRING + 1, 'x')};
    CChild road([&] { return runClientRoad(options, DISPLAY); });
    const SChildResult r = road.wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[ERR] Option list too large for the running instance\n");
    server.command("ping");
    EXPECT_EQ(server.next(), "pong"); // nothing reached the window or the finder
}

TEST(ClientRoad, AServerOfAnotherUserIsNotTrusted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a server as another user";
    CRuntimeDir dir;
    ::chmod(dir.path().c_str(), 0777);
    CServerProcess server(DISPLAY, 65534);
    ASSERT_TRUE(server.ready());
    EXPECT_FALSE(CClientIPCSocket(DISPLAY, 1000).connected());
}

TEST(ClientRoad, AClientOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    CRuntimeDir dir;
    ::chmod(dir.path().c_str(), 0711);
    // Mode 0711 lets other users pass through the directory to the socket, so the refusals below
    // come from the socket and the server.
    CServerProcess server(DISPLAY);
    ASSERT_TRUE(server.ready());
    const std::string path = *getSocketPath(DISPLAY);

    auto connectAsNobody = [&] {
        CChild child([&] {
            // The group goes first because a process that has given up root can no longer change
            // it. Status 2 keeps a failed switch apart from a refusal, which is 1.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                return 2;
            return CClientIPCSocket(DISPLAY, 2000).connected() ? 0 : 1;
        });
        return child.wait().status;
    };
    // The socket's mode keeps others out...
    EXPECT_EQ(connectAsNobody(), 1);
    // ...and the credential check still refuses them when the mode is loosened.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(connectAsNobody(), 1);
    server.command("ping");
    ASSERT_TRUE(server.waitFor("pong"));
    // One warning for two attempts: the first is stopped by the socket's mode before the server
    // sees it.
    EXPECT_EQ(server.countInLog("[WARN] wire: refused a client running as uid 65534"), 1);

    CClientIPCSocket own(DISPLAY);
    EXPECT_TRUE(own.connected());
}
