#include <cstdlib>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/toolkit/CShmBuffer.hpp"
#include "platform/toolkit/IBackend.hpp"
#include "support/CTempDir.hpp"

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
    EXPECT_NE(out.find("[ERR] toolkit: cannot connect to the Wayland display wayland-nobody-here"), std::string::npos)
        << out;
    EXPECT_EQ(err, "");
    EXPECT_EQ(IBackend::current(), nullptr);
}

// A window size from the configuration can ask for more pixels than a wl_shm pool can hold
// (its size is a 32-bit int, and cairo draws at most 32767 pixels a side); announcing such a
// pool is a protocol error that would end the connection. The buffer is refused before any
// request is made, so no compositor is needed here.
TEST(CShmBuffer, RefusesSizesAPoolCannotHold) {
    testing::internal::CaptureStdout();
    for (const auto& [w, h] : {std::pair{100000, 100000}, std::pair{40000, 10}, std::pair{30000, 30000}}) {
        const auto buffer = CShmBuffer::create(nullptr, w, h);
        ASSERT_FALSE(buffer.ok()) << w << "x" << h;
        EXPECT_EQ(buffer.error().message, fmt::format("cannot make a buffer of {}x{} pixels", w, h));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[ERR] toolkit: cannot make a buffer of 30000x30000 pixels"), std::string::npos) << out;
}
