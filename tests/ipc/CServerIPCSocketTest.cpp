// The running instance and later starts in separate processes over the real socket.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ServerProcess.hpp"
#include "ipc/CClientIPCSocket.hpp"
#include "ipc/CServerIPCSocket.hpp"
#include "ipc/ClientRoad.hpp"
#include "ipc/SocketPath.hpp"
#include "ipc/TessalyCoreSpec.hpp"
#include "platform/util/CProcLock.hpp"
#include "platform/wire/CFrameWriter.hpp"
#include "platform/wire/Socket.hpp"

namespace {

// The server, the clients and the process lock all use this name, and the socket path is derived
// from it, so they meet at one socket.
constexpr const char* DISPLAY = "wayland-test";

// A start without a list. The finder name is sent even when it is empty, which the server reports
// as "finder " with nothing after the space.
SStartOptions plain(bool toggle = false, std::string finder = "") {
    SStartOptions o;
    o.toggle = toggle;
    o.finderName = std::move(finder);
    return o;
}

SStartOptions withOptions(std::vector<std::string> options) {
    SStartOptions o;
    o.options = std::move(options);
    return o;
}

// Runs one start in a child process and blocks until it ends. A start that carries a list waits
// for the server's answer, so those tests hold a CChild themselves and command the pick in
// between.
int runRoad(const SStartOptions& options) {
    CChild child([&] { return runClientRoad(options, DISPLAY); });
    return child.wait().status;
}

// Gives each test a runtime directory and a server in a process of its own. Tests steer it with
// command() and read what it reports, in order, with next(). The directory is declared before the
// server because members are built in that order and destroyed in reverse: the socket's folder
// must exist first and go last.
class ServerClient : public ::testing::Test {
protected:
    CRuntimeDir dir;
    CServerProcess server{DISPLAY};

    // A fatal failure here makes the test framework skip the test body, so no test runs against a
    // server that never came up.
    void SetUp() override { ASSERT_TRUE(server.ready()); }

    // Waits until the server has handled everything sent to it so far.
    void sync() {
        server.command("ping");
        ASSERT_TRUE(server.waitFor("pong"));
    }
};

} // namespace

// Each "asked" is the server finding out whether the window is open. Setting the finder asks once,
// to decide on a requery; a toggle asks again, to choose between opening and closing. A plain open
// adds no question of its own.
TEST_F(ServerClient, PlainStartsSendTheFinderThenOpenOrToggle) {
    ASSERT_EQ(runRoad(plain()), 0);
    EXPECT_EQ(server.next(), "finder ");
    EXPECT_EQ(server.next(), "asked"); // set_finder requeries only an open window
    EXPECT_EQ(server.next(), "open");

    // Open while open changes nothing.
    ASSERT_EQ(runRoad(plain()), 0);
    EXPECT_EQ(server.next(), "finder ");
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "requery");
    // An empty list of reports says little until the server has handled the whole start.
    sync();
    EXPECT_TRUE(server.drain().empty());

    // Toggle closes, toggle again opens; a finder name is passed on and requeries.
    ASSERT_EQ(runRoad(plain(true, "math")), 0);
    // The window is open here, so the first question leads to a requery and the second to a close.
    // On the next toggle both find it closed, so there is no requery and the window opens.
    EXPECT_EQ(server.next(), "finder math");
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "requery");
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "close");
    ASSERT_EQ(runRoad(plain(true)), 0);
    EXPECT_EQ(server.next(), "finder ");
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "open");

    // Close and unknown modes, from the client class directly.
    CClientIPCSocket client(DISPLAY);
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.sendClose());
    EXPECT_TRUE(server.waitFor("close"));
}

TEST_F(ServerClient, OptionsArriveWholeAndThePickIsPrinted) {
    // Empty strings and commas stay as they are: the count decides, not the content.
    CChild picker([] { return runClientRoad(withOptions({"a,b", "", "c", ""}), DISPLAY); });
    // A start with a list sends no finder name, so the question comes first.
    EXPECT_EQ(server.next(), "asked");
    // The count and the brackets keep the empty strings visible, the last one included.
    EXPECT_EQ(server.next(), "options 4 [a,b] [] [c] []");
    EXPECT_EQ(server.next(), "open");
    server.command("pick a,b");
    const SChildResult result = picker.wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "a,b\n");
}

TEST_F(ServerClient, ABigDmenuListArrivesWholeInItsWireForm) {
    // Large enough for the server to hand its receive buffer to the list.
    SStartOptions options;
    options.dmenu = true;
    // If this were sent as well or instead, the count reported below would not be 40000.
    options.options = {"not sent: standard input takes the place of --options"};
    // The texts alone come to 388,890 bytes: 5 for "line " in each, plus 188,890 digits.
    for (int i = 0; i < 40000; ++i)
        options.dmenuOptions.append("line " + std::to_string(i));
    CChild picker([&] { return runClientRoad(options, DISPLAY); });
    EXPECT_EQ(server.next(), "asked");
    // Only the first eight entries and the last are spelled out, so the count is what covers the
    // ones between.
    EXPECT_EQ(server.next(), "options 40000 [line 0] [line 1] [line 2] [line 3] [line 4] [line 5] [line 6] [line 7] "
                             "... [line 39999]");
    EXPECT_EQ(server.next(), "open");
    server.command("pick line 39999");
    const SChildResult result = picker.wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "line 39999\n");
}

TEST_F(ServerClient, AnEmptyListStillOpensTheWindowOnIt) {
    // The client class is used directly because an empty options vector in SStartOptions looks
    // just like a plain start. The call returns only once the window has closed, and its result
    // becomes the exit status.
    CChild picker([] {
        CClientIPCSocket client(DISPLAY);
        return client.connected() && client.sendOpenWithOptions({}) ? 0 : 1;
    });
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "options 0");
    EXPECT_EQ(server.next(), "open");
    server.command("close");
    const SChildResult result = picker.wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Exited without selection\n");
}

TEST_F(ServerClient, ClosingWithoutAPickPrintsExitedWithoutSelection) {
    CChild picker([] { return runClientRoad(withOptions({"x"}), DISPLAY); });
    // The close has to come after the window has opened on the list, or there would be nothing for
    // it to end.
    ASSERT_TRUE(server.waitFor("open"));
    server.command("close");
    const SChildResult result = picker.wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Exited without selection\n");
}

// "two" is in both lists on purpose: the pick must reach the second picker because it sent the
// shown list, not because the text matches.
TEST_F(ServerClient, ALaterListReplacesTheShownOneAndOnlyItsSenderHearsThePick) {
    CChild first([] { return runClientRoad(withOptions({"one", "two"}), DISPLAY); });
    ASSERT_TRUE(server.waitFor("open"));
    // The window starts over on the second list; the first picker's wait ends without a choice.
    CChild second([] { return runClientRoad(withOptions({"two", "three"}), DISPLAY); });
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "options 2 [two] [three]");
    // The window is already open, so it starts over instead of opening again.
    EXPECT_EQ(server.next(), "start over");
    // The first picker is awaited before the pick is made, which proves that the replacement alone
    // ended it.
    const SChildResult a = first.wait();
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.out, "Exited without selection\n");
    server.command("pick two");
    const SChildResult b = second.wait();
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.out, "two\n");
}

TEST_F(ServerClient, APickerHearsNoPickFromAnotherFinder) {
    ASSERT_EQ(runRoad(plain()), 0);
    ASSERT_TRUE(server.waitFor("open"));
    // The window shows applications; the list replaces them.
    CChild picker([] { return runClientRoad(withOptions({"yes", "no"}), DISPLAY); });
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "options 2 [yes] [no]");
    EXPECT_EQ(server.next(), "start over");
    // This reports a pick that did not come from the list. The picker still ends with status 0,
    // but without a choice.
    server.command("pickother Web Browser");
    const SChildResult result = picker.wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Exited without selection\n");
}

TEST_F(ServerClient, AnOpeningsLookAndTheIndexAnswerGoOnlyWithTheirOwnOpening) {
    // "same" appears twice, so its text alone would not tell which entry was chosen; an index can.
    SStartOptions picker = withOptions({"same", "other", "same"});
    picker.prompt = "Pick:";
    picker.lines = 3;
    picker.printIndex = true;
    CChild child([&] { return runClientRoad(picker, DISPLAY); });
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "options 3 [same] [other] [same]");
    // The look comes after the list and before the opening, so the window already has it when it
    // appears.
    EXPECT_EQ(server.next(), "look [Pick:] 3");
    EXPECT_EQ(server.next(), "open");
    // The fake tells the first place of the text; the picker prints what the server says.
    server.command("pick other");
    const SChildResult result = child.wait();
    EXPECT_EQ(result.status, 0);
    // Places count from zero, so "other", the second of three, is 1.
    EXPECT_EQ(result.out, "1\n");
    // Reading this leaves the window closed and the queue in step for the plain start that
    // follows.
    EXPECT_EQ(server.next(), "close");

    // A plain start's look reaches the window only when it opens it.
    SStartOptions open = plain();
    open.prompt = "Run:";
    ASSERT_EQ(runRoad(open), 0);
    EXPECT_EQ(server.next(), "finder ");
    EXPECT_EQ(server.next(), "asked");
    // A start with a look asks a second time, because the look applies only if this start opens
    // the window. The 0 below is the line count when none was given.
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "look [Run:] 0");
    EXPECT_EQ(server.next(), "open");
    ASSERT_EQ(runRoad(open), 0);
    EXPECT_EQ(server.next(), "finder ");
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "requery");
    // This time the answer is that the window is open, so neither a look nor an opening may
    // follow.
    EXPECT_EQ(server.next(), "asked");
    sync();
    EXPECT_TRUE(server.drain().empty());
}

TEST_F(ServerClient, QuitReachesTheWindow) {
    CClientIPCSocket client(DISPLAY);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.version(), TESSALY_CORE_VERSION);
    EXPECT_TRUE(client.sendQuit());
    EXPECT_EQ(server.next(), "quit");
}

TEST_F(ServerClient, ALargeListArrivesInOnePiece) {
    std::vector<std::string> options;
    // The texts add up to 9,888,890 bytes, far more than one read or write on a socket carries, so
    // both sides must continue after partial transfers.
    for (int i = 0; i < 500'000; ++i)
        options.push_back("option number " + std::to_string(i));
    CChild picker([&] { return runClientRoad(withOptions(options), DISPLAY); });
    EXPECT_EQ(server.next(), "asked");
    // The size of the list is why this wait and the one for the picker's end are longer than
    // usual.
    EXPECT_EQ(server.next(20000),
              "options 500000 [option number 0] [option number 1] [option number 2] [option number 3] "
              "[option number 4] [option number 5] [option number 6] [option number 7] ... [option number 499999]");
    ASSERT_TRUE(server.waitFor("open"));
    server.command("close");
    EXPECT_EQ(picker.wait(20000).status, 0);
}

// Losing the server must differ from a window closed without a choice: that gives status 0, this
// gives 1 and an error line.
TEST_F(ServerClient, DaemonLostWhileAPickerWaitsIsAnError) {
    CChild picker([] { return runClientRoad(withOptions({"a"}), DISPLAY); });
    ASSERT_TRUE(server.waitFor("open"));
    server.kill();
    const SChildResult result = picker.wait();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "[ERR] Lost connection to the running instance\n");
}

TEST_F(ServerClient, AClientThatVanishesMidBroadcastDoesNotTakeTheDaemonDown) {
    // Several pickers with info objects; kill them while big picks are being broadcast.
    std::vector<std::unique_ptr<CChild>> pickers;
    for (int i = 0; i < 4; ++i)
        pickers.push_back(std::make_unique<CChild>([] { return runClientRoad(withOptions({"a"}), DISPLAY); }));
    ASSERT_TRUE(server.waitFor("open"));
    // The first picker opened the window and its question was passed on the way to "open"; these
    // are the questions of the other three.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(server.waitFor("asked"));
    // All four lists must be handled before the kill, so that the server has known each of these
    // clients.
    sync();
    for (auto& p : pickers)
        ::kill(p->pid(), SIGKILL);
    // The broadcasts follow the kills at once, so the server may still list clients whose end of
    // the socket is gone when it writes to them.
    for (int i = 0; i < 8; ++i)
        server.command("bigpick 900000");
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(server.waitFor("picked"));
    // Collects the killed children; their status does not matter here.
    for (auto& p : pickers)
        p->wait();

    // A fresh start being served shows that the server outlived the failed writes.
    ASSERT_EQ(runRoad(plain()), 0);
    EXPECT_TRUE(server.waitFor("finder "));
}

TEST_F(ServerClient, AThousandConnectionsLeaveNoDescriptorBehind) {
    server.command("fds");
    const std::string before = server.next();
    // Both ends are counted, since either could leak: the server reports its own number, and this
    // process counts the descriptors its clients used.
    const int ownBefore = countOpenFds();
    for (int i = 0; i < 1000; ++i) {
        // The client is destroyed at the end of each round, so at most one of them is connected
        // from this side at a time.
        CClientIPCSocket client(DISPLAY);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.sendFinder("unicode"));
    }
    EXPECT_EQ(countOpenFds(), ownBefore);
    // The window is closed throughout, so each name brings a question but no requery.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(server.next(), "finder unicode");
        ASSERT_EQ(server.next(), "asked");
    }
    // The last connections must be handled before counting, or their descriptors would still be
    // included.
    sync();
    server.command("fds");
    EXPECT_EQ(server.next(), before);
}

TEST_F(ServerClient, TheRealExecutableTalksToTheServer) {
    const char* env = std::getenv("TESSALY_BIN");
    const std::string binPath = env ? env : TESSALY_BINARY_DIR "/src/tessaly";
    const char* bin = binPath.c_str();
    // Held here, so the executable takes the client road against this test's server.
    Zudorozid::OS::CProcLock lock("tessaly", {{"WAYLAND_DISPLAY", DISPLAY}});
    // With the lock free, the executable would take itself for the first instance and not act as a
    // client.
    ASSERT_TRUE(lock.obtain(Zudorozid::OS::PROC_LOCK_NONBLOCKING));
    ::setenv("WAYLAND_DISPLAY", DISPLAY, 1);
    const std::string input = dir.path() + "/input";
    {
        FILE* f = std::fopen(input.c_str(), "w");
        // Three lines: one with a comma, an empty one, and a last one without a newline. All three
        // must arrive as entries.
        std::fputs("x,1\n\ny", f);
        std::fclose(f);
    }
    auto run = [&](std::vector<const char*> args, bool withInput) {
        // Captures by copy because the returned function runs after this call, and its args, are
        // gone.
        return [=] {
            if (withInput) {
                const int fd = ::open(input.c_str(), O_RDONLY);
                ::dup2(fd, STDIN_FILENO);
            }
            std::vector<const char*> argv{bin};
            argv.insert(argv.end(), args.begin(), args.end());
            argv.push_back(nullptr);
            ::execv(bin, const_cast<char* const*>(argv.data()));
            // Reached only when execv fails, since on success it does not return. 127 is the
            // status shells use for a command that was not found.
            return 127;
        };
    };

    CChild toggle(run({"-t", "-f", "math"}, false));
    EXPECT_EQ(toggle.wait().status, 0);
    EXPECT_EQ(server.next(), "finder math");
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "open");
    // With the window closed again, the picker below opens it rather than starting over.
    server.command("close");
    ASSERT_TRUE(server.waitFor("close"));

    CChild picker(run({"--dmenu"}, true));
    EXPECT_EQ(server.next(), "asked");
    EXPECT_EQ(server.next(), "options 3 [x,1] [] [y]");
    EXPECT_EQ(server.next(), "open");
    server.command("pick x,1");
    const SChildResult result = picker.wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "x,1\n");
}

TEST(ServerStartup, AStaleSocketFileIsReplaced) {
    CRuntimeDir dir;
    const std::string path = *getSocketPath(DISPLAY);
    // A socket whose owner died without removing it.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copying one byte less than the field holds keeps the final zero of the cleared struct,
        // even for a long path.
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        // Binding creates the file, and closing the descriptor does not remove it. A second bind
        // to that path fails while the file is there, so the server has to clear it away before it
        // can start.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd);
    }
    CServerProcess server(DISPLAY);
    ASSERT_TRUE(server.ready());
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    CClientIPCSocket client(DISPLAY);
    EXPECT_TRUE(client.connected());
}

// The directory exists, but the variable naming it is removed, so the server has no place for its
// socket. It must say so through ready() and leave no file behind.
TEST(ServerStartup, NoRuntimeDirectoryMeansNotReadyAndNoFile) {
    CRuntimeDir dir;
    ::unsetenv("XDG_RUNTIME_DIR");
    CServerIPCSocket server(DISPLAY);
    EXPECT_FALSE(server.ready());
    EXPECT_EQ(server.eventFd(), -1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ServerStartup, AnUnusablePathMeansNotReady) {
    CRuntimeDir dir;
    ::setenv("XDG_RUNTIME_DIR", (dir.path() + "/missing").c_str(), 1);
    EXPECT_FALSE(CServerIPCSocket(DISPLAY).ready());
}

// The server lives in this process, not in a child, so that its destruction happens where the test
// and a sanitizer can observe it.
TEST(ServerShutdown, EndingWithClientsConnectedTouchesNothingAlreadyFreed) {
    // Ending the socket ends every client's objects, whose wrappers the server still lists.
    CRuntimeDir dir;
    bool finderSet = false;
    CServerIPCSocket::SActions actions;
    actions.setForcedFinder = [&](const std::string&) { finderSet = true; };
    auto server = std::make_unique<CServerIPCSocket>(DISPLAY, actions);
    ASSERT_TRUE(server->ready());

    using namespace Zarodezi::Wire;
    const auto bind = CFrameWriter::bind({"tessaly_core", 1, 1});
    ASSERT_TRUE(bind.ok());
    std::string bytes = CFrameWriter::hello() + bind.value();
    // Builds one call frame by hand: a 4-byte size, a kind byte, then object, method, argument
    // type and argument. The size counts the kind byte and the payload but not itself. For the
    // 4-byte argument below, the payload is 9 + 4 = 13 bytes, the size field 14 and the whole
    // frame 18.
    const auto callFrame = [](uint32_t method, char type, const std::string& arg) {
        std::string payload(9, '\0');
        const uint32_t object = 1;
        std::memcpy(payload.data(), &object, 4);
        std::memcpy(payload.data() + 4, &method, 4);
        payload[8] = type;
        payload += arg;
        std::string frame(5, '\0');
        const uint32_t size = uint32_t(payload.size() + 1);
        std::memcpy(frame.data(), &size, 4);
        frame[4] = char(KIND_CALL);
        return frame + payload;
    };
    // The argument is the id 2 for the new object, as four bytes with the lowest first.
    bytes += callFrame(TESSALY_CORE_MANAGER_GET_INFO_OBJECT, char(TYPE_NEW_ID), std::string("\2\0\0\0", 4));
    // A string argument is its length in four bytes and then its characters, here 1 and "x". This
    // call comes last, so once its action has run, the info object requested before it has been
    // handled too.
    bytes += callFrame(TESSALY_CORE_MANAGER_SET_FINDER, char(Zarodezi::TYPE_STRING), std::string("\1\0\0\0x", 5));

    const auto connected = Zarodezi::Socket::connectTo(*getSocketPath(DISPLAY));
    ASSERT_TRUE(connected.ok()) << connected.error().message;
    const int fd = connected.value();
    ASSERT_EQ(Zarodezi::Socket::sendSome(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // Bounded at 100 rounds of up to 50 ms, about 5 seconds, so a server that never handles the
    // call fails the test instead of hanging it.
    for (int i = 0; i < 100 && !finderSet; ++i) {
        pollfd pfd{server->eventFd(), POLLIN, 0};
        ::poll(&pfd, 1, 50);
        server->dispatch();
    }
    // The client's descriptor stays open until after the reset below, so the server ends with a
    // client still connected.
    ASSERT_TRUE(finderSet);
    server.reset(); // the address sanitizer reports a use after free here when the order is wrong
    ::close(fd);
}
