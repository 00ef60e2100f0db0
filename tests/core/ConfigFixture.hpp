#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

#include "core/CConfigManager.hpp"
#include "core/ProcessHarness.hpp"
#include "support/CScopedEnvironment.hpp"

namespace TestSupport {

// Points the configuration search at a private folder for one test, and drops the
// program-wide manager afterwards.
class CConfigFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_env.set("XDG_CONFIG_HOME", m_dir.path() + "/config");
        m_env.set("XDG_CONFIG_DIRS", m_dir.path() + "/none");
        m_env.set("HOME", m_dir.path() + "/home");
        m_confDir = m_dir.makeDir("config/tessaly");
        m_confPath = m_confDir + "/tessaly.conf";
    }
    void TearDown() override { g_pConfigManager.reset(); }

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

    CTempDir m_dir;
    // Restored when the test ends.
    CScopedEnvironment m_env;
    std::string m_confDir;
    std::string m_confPath;
};

} // namespace TestSupport
