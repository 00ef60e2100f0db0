/*
 * Checks where a program's configuration file is looked for and which candidate wins. The search
 * returns the file found, if there is one, together with the full list of paths tried, and the
 * environment variables that set the order are replaced for each block.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "core/ProcessHarness.hpp"
#include "platform/util/Path.hpp"
#include "support/CScopedEnvironment.hpp"

using TestSupport::CScopedEnvironment;
using Zudorozid::Path::findConfig;

namespace {

void touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "\n";
}

} // namespace

TEST(Path, FindConfigSearchOrder) {
    TestSupport::CTempDir dir;
    const std::string d = dir.path();
    {
        CScopedEnvironment env(
            {{"XDG_CONFIG_HOME", d + "/xdg"}, {"HOME", d + "/home"}, {"XDG_CONFIG_DIRS", d + "/a:" + d + "/b"}});
        auto [found, candidates] = findConfig("tessaly");
        EXPECT_FALSE(found);
        // The candidates are listed even though none exists, with the user's folder ahead of the
        // system folders in their given order.
        EXPECT_EQ(candidates, (std::vector<std::string>{d + "/xdg/tessaly/tessaly.conf", d + "/a/tessaly/tessaly.conf",
                                                        d + "/b/tessaly/tessaly.conf"}));
        // The later candidate is created first, so the second lookup shows that an earlier one
        // takes over once it exists.
        touch(d + "/b/tessaly/tessaly.conf");
        EXPECT_EQ(findConfig("tessaly").first, d + "/b/tessaly/tessaly.conf");
        touch(d + "/xdg/tessaly/tessaly.conf");
        EXPECT_EQ(findConfig("tessaly").first, d + "/xdg/tessaly/tessaly.conf");
    }
    {
        // No XDG_CONFIG_HOME: $HOME/.config; no XDG_CONFIG_DIRS: /etc/xdg. A folder with the
        // file's name is not a file.
        CScopedEnvironment env({{"XDG_CONFIG_HOME", ""}, {"HOME", d + "/home"}, {"XDG_CONFIG_DIRS", std::nullopt}});
        std::filesystem::create_directories(d + "/home/.config/tessaly/tessaly.conf");
        auto [found, candidates] = findConfig("tessaly");
        ASSERT_GE(candidates.size(), 2u);
        EXPECT_EQ(candidates[0], d + "/home/.config/tessaly/tessaly.conf");
        EXPECT_EQ(candidates[1], "/etc/xdg/tessaly/tessaly.conf");
        // The machine running the test may have a real file under /etc/xdg, so the check is only
        // that the folder was not taken for a file.
        EXPECT_NE(found, candidates[0]);
    }
}
