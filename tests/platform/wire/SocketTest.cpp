/*
 * Checks that a listening socket can be reached as soon as its file appears, with a client thread
 * racing listenAt, and that listenAt takes over a path where an old file lies.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/wire/Socket.hpp"
#include "support/CTempDir.hpp"

using namespace Zarodezi;

TEST(Socket, AClientThatFindsTheSocketFileCanConnectToIt) {
    // Scripts (and the end-to-end tests) wait for the file to know an instance is up: a file
    // that takes no connection yet sent their first client away.
    CTempDir dir;
    const std::string path = (dir.path() / "socket").string();
    for (int round = 0; round < 2000; ++round) {
        // Ends the client's wait when listenAt has returned and the file is still not found, so a
        // failed listen can't leave join waiting for ever.
        std::atomic<bool> listening = false;
        // Needs no atomic: the client writes it before join and the test reads it after.
        int refused = 0;
        std::thread client([&] {
            struct stat st {};
            while (::stat(path.c_str(), &st) != 0)
                if (listening)
                    return;
            const auto fd = Socket::connectTo(path);
            if (fd)
                ::close(fd.value());
            else
                refused = fd.error().code;
        });
        const auto fd = Socket::listenAt(path);
        listening = true;
        // Comes before the assertions, which return from the test on failure: destroying a thread
        // that is still joinable ends the program.
        client.join();
        ASSERT_TRUE(fd) << fd.error().message;
        ASSERT_EQ(refused, 0) << "round " << round << ": " << std::strerror(refused);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ::close(fd.value());
        ::unlink(path.c_str());
    }
}

TEST(Socket, ListeningReplacesAFileLeftAtThePath) {
    CTempDir dir;
    const std::string path = (dir.path() / "socket").string();
    const auto stale = Socket::listenAt(path);
    ASSERT_TRUE(stale);
    ::close(stale.value()); // the file stays, nobody answers on it
    const auto fd = Socket::listenAt(path);
    ASSERT_TRUE(fd) << fd.error().message;
    const auto client = Socket::connectTo(path);
    EXPECT_TRUE(client) << client.error().message;
    if (client)
        ::close(client.value());
    ::close(fd.value());
    // The one entry counted is the socket itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary name left";
}
