/*
 * Checks that getSocketPath joins the runtime directory with a file name derived from the display,
 * and that it gives no path when XDG_RUNTIME_DIR is unset or empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ServerProcess.hpp"
#include "ipc/SocketPath.hpp"

TEST(SocketPath, FileNameIsTheFnvHashOfTheDisplay) {
    CRuntimeDir dir;
    const struct {
        const char* display;
        const char* file;
    } cases[] = {
        {"wayland-0", "/.tessaly-af97ef92f7e6598c.sock"},
        {"", "/.tessaly-cbf29ce484222325.sock"},
    };
    for (const auto& c : cases) {
        const auto path = getSocketPath(c.display);
        ASSERT_TRUE(path) << c.display;
        EXPECT_EQ(*path, dir.path() + c.file) << c.display;
    }
    // The hash covers every byte, so displays differing only at the end get different sockets.
    EXPECT_NE(getSocketPath("wayland-1"), getSocketPath("wayland-2"));
}

TEST(SocketPath, NoRuntimeDirectoryMeansNoPath) {
    // Restores the variable at the end, so the changes below do not leak into other tests.
    CRuntimeDir dir;
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(getSocketPath("wayland-0"));
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_FALSE(getSocketPath("wayland-0"));
}
