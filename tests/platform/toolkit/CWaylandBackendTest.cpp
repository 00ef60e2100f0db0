#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/toolkit/IBackend.hpp"
#include "query/TempDir.hpp"

using namespace Vazarovizid;

// Without a compositor to talk to, create() reports why and gives nothing back; it neither
// exits nor crashes, and nothing reaches standard error.
TEST(CWaylandBackend, CreateWithoutCompositorFails) {
    CTempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    setenv("WAYLAND_DISPLAY", "wayland-nobody-here", 1);
    unsetenv("WAYLAND_SOCKET");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    auto backend = IBackend::create();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(backend, nullptr);
    EXPECT_NE(out.find("[ERR] toolkit: cannot connect to the Wayland display wayland-nobody-here"), std::string::npos) << out;
    EXPECT_EQ(err, "");
    EXPECT_EQ(IBackend::current(), nullptr);
}
