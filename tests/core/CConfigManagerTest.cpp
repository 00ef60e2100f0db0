#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <poll.h>

#include "core/CSimpleConfigValue.hpp"
#include "core/ConfigFixture.hpp"

namespace {

std::string mathPrefix() {
    static CSimpleConfigValue<Zelklang::STRING> value("finders:math_prefix");
    return value.get();
}

class CConfigManagerTest : public TestSupport::CConfigFixture {
protected:
    // Serves the watch as the event loop would until the math prefix reads `expected`.
    bool waitForMathPrefix(const std::string& expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (mathPrefix() != expected) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p = {g_pConfigManager->notificationFd(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) == 1)
                g_pConfigManager->onFileEvent();
        }
        return true;
    }

    // Takes every event that is pending now; true when one of them caused a reload.
    bool drainWithoutWaiting() {
        const size_t before = g_pConfigManager->reloadCount();
        pollfd p = {g_pConfigManager->notificationFd(), POLLIN, 0};
        while (::poll(&p, 1, 0) == 1)
            g_pConfigManager->onFileEvent();
        return g_pConfigManager->reloadCount() != before;
    }
};

} // namespace

TEST_F(CConfigManagerTest, DefaultsWithoutAFile) {
    startManager();
    EXPECT_EQ(g_pConfigManager->path(), "");
    const auto& keys = CConfigManager::declaredKeys();
    ASSERT_EQ(keys.size(), 28u);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(g_pConfigManager->config().valueAt(i), keys[i].defaultValue) << keys[i].name;
    EXPECT_EQ(CSimpleConfigValue<Zelklang::STRING>("finders:font_prefix").get(), "'");
    EXPECT_EQ(CSimpleConfigValue<Zelklang::VEC2>("ui:window_size").get(), (Zelklang::VEC2{400, 260}));
    EXPECT_EQ(CSimpleConfigValue<Zelklang::INT>("general:grab_focus").get(), 1);
    // Filtering, folding and the desktop's own rules are asked for; other layouts are on.
    EXPECT_EQ(CSimpleConfigValue<Zelklang::INT>("general:hide_unmatched").get(), 0);
    EXPECT_EQ(CSimpleConfigValue<Zelklang::INT>("general:fold_diacritics").get(), 0);
    EXPECT_EQ(CSimpleConfigValue<Zelklang::INT>("general:match_other_layouts").get(), 1);
    EXPECT_EQ(CSimpleConfigValue<Zelklang::STRING>("finders:desktop_entry_rules").get(), "simple");
}

TEST_F(CConfigManagerTest, ReadsBeforeTheManagerExistGiveDefaults) {
    ASSERT_FALSE(g_pConfigManager);
    EXPECT_EQ(mathPrefix(), "=");
    EXPECT_EQ(CSimpleConfigValue<Zelklang::STRING>("finders:default_finder").get(), "desktop");
}

TEST_F(CConfigManagerTest, UndeclaredOrMistypedKeyAborts) {
    EXPECT_EXIT(CSimpleConfigValue<Zelklang::INT>("general:nope"), ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_EXIT(CSimpleConfigValue<Zelklang::INT>("finders:math_prefix"), ::testing::KilledBySignal(SIGABRT), "");
}

TEST_F(CConfigManagerTest, ErrorIsOneLineAndTheRestApplies) {
    writeFile(m_confPath, "finders:math_prefix = #\nbogus = 1\nui:window_size = a b\n");
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    startManager();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[ERR] Error in config: line 2: unknown key \"bogus\" (and 1 more)\n");
    EXPECT_EQ(mathPrefix(), "#");
}

TEST_F(CConfigManagerTest, EverySaveStyleReloads) {
    writeFile(m_confPath, "finders:math_prefix = a\n");
    startManager();
    ASSERT_EQ(g_pConfigManager->path(), m_confPath);
    ASSERT_EQ(mathPrefix(), "a");

    // In place.
    writeFile(m_confPath, "finders:math_prefix = b\n");
    EXPECT_TRUE(waitForMathPrefix("b"));

    // A new file renamed over the old one.
    writeFile(m_confPath + ".tmp", "finders:math_prefix = c\n");
    ASSERT_EQ(std::rename((m_confPath + ".tmp").c_str(), m_confPath.c_str()), 0);
    EXPECT_TRUE(waitForMathPrefix("c"));

    // The original renamed away as a backup, then the new text written at the path.
    ASSERT_EQ(std::rename(m_confPath.c_str(), (m_confPath + "~").c_str()), 0);
    writeFile(m_confPath, "finders:math_prefix = d\n");
    EXPECT_TRUE(waitForMathPrefix("d"));

    // Once more in place: the watch follows the new file.
    writeFile(m_confPath, "finders:math_prefix = e\n");
    EXPECT_TRUE(waitForMathPrefix("e"));

    // Removed: the defaults are back.
    ASSERT_EQ(std::remove(m_confPath.c_str()), 0);
    EXPECT_TRUE(waitForMathPrefix("="));
}

TEST_F(CConfigManagerTest, AFileCreatedAfterStartUpIsPickedUp) {
    startManager();
    ASSERT_EQ(g_pConfigManager->path(), "");
    EXPECT_EQ(g_pConfigManager->watchedPath(), m_confPath);
    writeFile(m_confPath, "finders:math_prefix = late\n");
    EXPECT_TRUE(waitForMathPrefix("late"));
    EXPECT_EQ(g_pConfigManager->path(), m_confPath);
    writeFile(m_confPath, "finders:math_prefix = later\n");
    EXPECT_TRUE(waitForMathPrefix("later"));
}

TEST_F(CConfigManagerTest, AFolderCreatedAfterStartUpIsWatchedDownToTheFile) {
    // Neither the configuration home nor the program's folder exist at start-up.
    const std::string home = m_dir.path() + "/fresh";
    m_env.set("XDG_CONFIG_HOME", home);
    startManager();
    const std::string file = home + "/tessaly/tessaly.conf";
    ASSERT_EQ(g_pConfigManager->watchedPath(), file);
    m_dir.makeDir("fresh");
    EXPECT_FALSE(drainWithoutWaiting() && !g_pConfigManager->path().empty());
    m_dir.makeDir("fresh/tessaly");
    writeFile(file, "finders:math_prefix = nested\n");
    EXPECT_TRUE(waitForMathPrefix("nested"));
    EXPECT_EQ(g_pConfigManager->path(), file);

    // Made in one go (as mkdir -p and an editor would), faster than the watch can follow.
    const std::string other = m_dir.path() + "/quick";
    m_env.set("XDG_CONFIG_HOME", other);
    startManager();
    m_dir.makeDir("quick/tessaly");
    writeFile(other + "/tessaly/tessaly.conf", "finders:math_prefix = quick\n");
    EXPECT_TRUE(waitForMathPrefix("quick"));
}

TEST_F(CConfigManagerTest, OneReloadPerReportAndOtherFilesAreIgnored) {
    writeFile(m_confPath, "finders:math_prefix = a\n");
    startManager();
    const size_t start = g_pConfigManager->reloadCount();

    // Several events (the file's and its folder's) are queued by the time the write returns.
    writeFile(m_confPath, "finders:math_prefix = b\n");
    writeFile(m_confPath, "finders:math_prefix = c\n");
    pollfd p = {g_pConfigManager->notificationFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    g_pConfigManager->onFileEvent();
    EXPECT_EQ(g_pConfigManager->reloadCount(), start + 1);
    EXPECT_EQ(mathPrefix(), "c");
    EXPECT_FALSE(drainWithoutWaiting()) << "what is left (the old watches going away) is not a change";

    // An editor's swap file and backup next to the configuration change nothing.
    writeFile(m_confDir + "/.tessaly.conf.swp", "x");
    writeFile(m_confDir + "/tessaly.conf~", "x");
    ASSERT_EQ(std::rename((m_confDir + "/tessaly.conf~").c_str(), (m_confDir + "/other").c_str()), 0);
    EXPECT_FALSE(drainWithoutWaiting());
    EXPECT_EQ(g_pConfigManager->reloadCount(), start + 1);
}
