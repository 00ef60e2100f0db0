#pragma once

// Fixtures for the tests that run the real executable.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ProcessHarness.hpp"

namespace TestSupport {

inline constexpr const char* HELP =
    "Tessaly usage: tessaly [arg [...]].\n"
    "\n"
    "Arguments:\n"
    " -d | --daemon              | Do not open after initializing\n"
    " -o | --options \"a,b,c\"   | Pass an explicit option array\n"
    " -m | --dmenu               | Pass an option list in dmenu-style (stdin, newline-separated)\n"
    " -f | --finder \"math\"     | Use the specified finder\n"
    " -t | --toggle              | When running with this option, toggle instead of opening\n"
    " -h | --help                | Print this menu\n"
    " -v | --version             | Print version info\n"
    "    | --quiet               | Disable all logging\n"
    "    | --verbose             | Enable too much logging\n"
    " -p | --prompt \"text\"     | Show this prompt before the search text\n"
    " -l | --lines \"10\"        | Show at most this many rows (1 to 50)\n"
    " -i |                       | Accepted for dmenu-style scripts; matching ignores case already\n"
    "    | --index               | Print the position (from 0) of the chosen option instead of its text\n"
    "    | --quit                | End the running instance\n"
    "    | --check-config        | Print every error of the configuration file and exit\n"
    "\n";

inline constexpr const char* STARTED = "[TRACE] Process lock obtained, starting the first instance\n";
inline constexpr const char* STARTING_UP =
    "[ERR] Another instance is running, but its IPC socket is unavailable (probably starting up)\n";
inline constexpr const char* ACTIVE = "[TRACE] Active instance already, opening launcher.\n";
// The test configuration holds one unknown key: its error line is logged once the instance has
// built everything up to its configuration, its IPC server included.
inline constexpr const char* READY = "[ERR] Error in config: line 1: unknown key \"test:ready\"\n";

// A private home, configuration, data and runtime folder for every test.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tessalyBinary().empty()) << "TESSALY_BIN is not set";
        ASSERT_FALSE(m_dir.path().empty());
        m_runtime = m_dir.makeDir("run");
        m_dir.makeDir("home");
        m_dir.makeDir("data");
        const std::string confDir = m_dir.makeDir("config/tessaly");
        FILE* f = std::fopen((confDir + "/tessaly.conf").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("test:ready = 1\n", f);
        std::fclose(f);
    }

    std::map<std::string, std::string> env(const std::string& display = "wayland-test") const {
        return {{"HOME", m_dir.path() + "/home"},
                {"XDG_CONFIG_HOME", m_dir.path() + "/config"},
                {"XDG_CONFIG_DIRS", m_dir.path() + "/none"},
                {"XDG_DATA_HOME", m_dir.path() + "/data"},
                {"XDG_DATA_DIRS", m_dir.path() + "/data"},
                {"XDG_RUNTIME_DIR", m_runtime},
                {"WAYLAND_DISPLAY", display}};
    }

    // No compositor and no runtime folder.
    std::map<std::string, std::string> envWithoutRuntime() const {
        auto e = env("wayland-none");
        e.erase("XDG_RUNTIME_DIR");
        return e;
    }

    // The configuration file, holding `text` now; its path.
    std::string writeConfig(const char* text) const {
        const std::string path = m_dir.path() + "/config/tessaly/tessaly.conf";
        std::ofstream(path) << text;
        return path;
    }

    // A first instance that has started up (it says so through the configuration error).
    std::unique_ptr<CChildProcess> startFirstInstance(const std::string& display = "wayland-test",
                                                      std::vector<std::string> args = {"-d"}) {
        auto child = std::make_unique<CChildProcess>(tessalyBinary(), args, childEnvironment(env(display)));
        EXPECT_TRUE(child->waitForOutput(READY)) << child->out();
        return child;
    }

    CTempDir m_dir;
    std::string m_runtime;
};

// The same under a headless compositor: the session's Wayland socket is linked into the test's
// runtime folder under every display name the tests use, and at one absolute path.
class InstanceRoadsTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        const char* socket = std::getenv("TESSALY_TEST_WAYLAND_SOCKET");
        ASSERT_TRUE(socket && *socket) << "run under tests/core/with_headless_sway.py";
        for (const char* name : {"wayland-0", "wayland-test", "wayland-1"})
            std::filesystem::create_symlink(socket, m_runtime + "/" + name);
        std::filesystem::create_symlink(socket, m_dir.path() + "/wayland-2");
    }
};

} // namespace TestSupport
