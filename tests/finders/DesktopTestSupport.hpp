#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/CConfigManager.hpp"
#include "core/Log.hpp"
#include "finders/CDesktopEntry.hpp"
#include "finders/CDesktopFinder.hpp"
#include "finders/FinderTestSupport.hpp"
#include "support/CScopedEnvironment.hpp"

namespace DesktopTest {

namespace fs = std::filesystem;

// A scratch directory removed with everything in it at the end of the test.
class CTempTree {
public:
    CTempTree() {
        if (m_dir.path().empty())
            throw std::runtime_error("mkdtemp failed");
        // Canonical, so link collection does not meet a linked /tmp.
        m_root = fs::canonical(m_dir.path());
    }

    const fs::path& root() const { return m_root; }
    fs::path operator/(const std::string& rel) const { return m_root / rel; }

    fs::path write(const std::string& rel, const std::string& text) const {
        const fs::path path = m_root / rel;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    fs::path mkdir(const std::string& rel) const {
        fs::create_directories(m_root / rel);
        return m_root / rel;
    }
    void link(const std::string& target, const std::string& rel) const {
        fs::create_directories((m_root / rel).parent_path());
        fs::create_symlink(target, m_root / rel);
    }

private:
    CTempDir m_dir;
    fs::path m_root;
};

// Sets environment variables for one test and puts the old values back.
// The desktop tests change the environment only through this, so each test gets it back.
class CEnvGuard : public TestSupport::CScopedEnvironment {
public:
    void unset(const std::string& name) { set(name, std::nullopt); }
};

inline std::string desktopFile(const std::string& name, const std::string& exec, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

inline const CDesktopEntry& asEntry(const Zudorozid::Memory::CSharedPointer<IFinderResult>& result) {
    return *static_cast<const CDesktopEntry*>(result.get());
}

inline std::vector<std::string> entryNames(const CDesktopFinder& finder) {
    std::vector<std::string> names;
    for (const auto& e : *finder.entries())
        names.push_back(asEntry(e).name());
    return names;
}

using FinderTest::labels;
using FinderTest::readFile;

// Bounded wait for a file a child process writes (the children run on their own).
inline std::optional<std::string> waitForFile(const fs::path& path,
                                              std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(path))
            return readFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// Captures what the process writes to standard output (the log) between start and stop.
class CStdoutCapture {
public:
    explicit CStdoutCapture(const fs::path& file) : m_file(file) {
        fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, STDOUT_FILENO);
        close(fd);
        m_verbose = Log::verbose.exchange(true);
        m_quiet = Log::quiet.exchange(false);
    }
    ~CStdoutCapture() { stop(); }
    std::string stop() {
        if (m_saved >= 0) {
            fflush(stdout);
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
            m_saved = -1;
            Log::verbose = m_verbose;
            Log::quiet = m_quiet;
            m_text = readFile(m_file);
        }
        return m_text;
    }

private:
    fs::path m_file;
    int m_saved = -1;
    bool m_verbose = false;
    bool m_quiet = false;
    std::string m_text;
};

// A temporary tree with the finder's environment pointed into it:
//   user/applications      (XDG_DATA_HOME = user)
//   sys1/applications, sys2/applications   (XDG_DATA_DIRS)
// and the configuration in config/tessaly/tessaly.conf.
class CDesktopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("HOME", (tree / "home").string());
        env.set("XDG_DATA_HOME", (tree / "user").string());
        env.set("XDG_DATA_DIRS", (tree / "sys1").string() + ":" + (tree / "sys2").string());
        env.set("XDG_CONFIG_HOME", (tree / "config").string());
        tree.mkdir("user/applications");
        tree.mkdir("sys1/applications");
        tree.mkdir("sys2/applications");
    }
    void TearDown() override { g_pConfigManager.reset(); }

    // Loads `text` as the configuration file.
    void configure(const std::string& text) {
        tree.write("config/tessaly/tessaly.conf", text);
        g_pConfigManager = Zudorozid::Memory::makeShared<CConfigManager>();
        g_pConfigManager->reload();
    }

    Zudorozid::Memory::CUniquePointer<CDesktopFinder> makeFinder(bool init = true) {
        auto finder = Zudorozid::Memory::makeUnique<CDesktopFinder>();
        if (init)
            finder->init();
        return finder;
    }

    CEnvGuard env;
    CTempTree tree;
};

} // namespace DesktopTest
