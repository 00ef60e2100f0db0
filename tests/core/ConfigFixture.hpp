#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

#include "core/CConfigManager.hpp"
#include "core/ProcessHarness.hpp"

namespace TestSupport {

// Points the configuration search at a private folder for one test, and drops the
// program-wide manager afterwards.
class CConfigFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : VARS) {
            const char* v = std::getenv(name);
            m_saved.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (m_dir.path() + "/none").c_str(), 1);
        ::setenv("HOME", (m_dir.path() + "/home").c_str(), 1);
        m_confDir = m_dir.makeDir("config/tessaly");
        m_confPath = m_confDir + "/tessaly.conf";
    }
    void TearDown() override {
        g_pConfigManager.reset();
        for (size_t i = 0; i < std::size(VARS); ++i) {
            if (m_saved[i])
                ::setenv(VARS[i], m_saved[i]->c_str(), 1);
            else
                ::unsetenv(VARS[i]);
        }
    }

    // Writes `text` to `path` in place (truncate, write, close).
    static void writeFile(const std::string& path, const std::string& text) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }

    void startManager() {
        g_pConfigManager = Zudorozid::Memory::makeShared<CConfigManager>();
        g_pConfigManager->reload();
    }

    static constexpr const char* VARS[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME"};
    CTempDir m_dir;
    std::vector<std::optional<std::string>> m_saved;
    std::string m_confDir;
    std::string m_confPath;
};

} // namespace TestSupport
