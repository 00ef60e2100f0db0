/*
 * Checks the XDG lookups against chosen environments. In the two table tests a case gives a value
 * or an absence for all six variables, a CScopedEnvironment is built from it, and the results are
 * compared with the expected ones. Called without arguments, the lookups count an empty variable
 * as unset; with eEmpty::SET its empty text is used as it is.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/util/Xdg.hpp"
#include "support/CScopedEnvironment.hpp"

using TestSupport::CScopedEnvironment;
using Zudorozid::Xdg::eEmpty;
namespace Xdg = Zudorozid::Xdg;

namespace {

using CEnv = std::map<std::string, std::optional<std::string>>;

CEnv unsetAll() {
    return {{"HOME", std::nullopt},
            {"XDG_DATA_HOME", std::nullopt},
            {"XDG_DATA_DIRS", std::nullopt},
            {"XDG_CONFIG_HOME", std::nullopt},
            {"XDG_CONFIG_DIRS", std::nullopt},
            {"XDG_RUNTIME_DIR", std::nullopt}};
}

// Starts from all six variables unset, so a case lists only what it sets and nothing in the
// environment of the test run can decide the result.
CEnv with(CEnv changes) {
    CEnv env = unsetAll();
    for (auto& [name, value] : changes)
        env[name] = std::move(value);
    return env;
}

} // namespace

TEST(Xdg, HomesFallBackToHomeAndAnEmptyValueCountsAsTheCallerSays) {
    struct SCase {
        const char* what;
        CEnv env;
        std::optional<std::string> dataHome, dataHomeEmptySet, configHome;
    };
    // In the last case HOME is empty: with SET it still counts, and the path appended to it comes
    // out as the relative .local/share.
    const std::vector<SCase> cases = {
        {"nothing set", unsetAll(), std::nullopt, std::nullopt, std::nullopt},
        {"HOME only", with({{"HOME", "/home/u"}}), "/home/u/.local/share", "/home/u/.local/share", "/home/u/.config"},
        {"a trailing slash is not doubled", with({{"HOME", "/home/u/"}}), "/home/u/.local/share",
         "/home/u/.local/share", "/home/u/.config"},
        {"the XDG variables beat HOME",
         with({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/config"}}), "/data", "/data",
         "/config"},
        {"empty XDG variables", with({{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}}),
         "/home/u/.local/share", "", "/home/u/.config"},
        {"an empty HOME", with({{"HOME", ""}}), std::nullopt, ".local/share", std::nullopt},
    };
    for (const auto& c : cases) {
        CScopedEnvironment env(c.env);
        EXPECT_EQ(Xdg::dataHome(), c.dataHome) << c.what;
        // Both arguments are SET, so an empty XDG_DATA_HOME gives an empty string here and not the
        // folder under HOME.
        EXPECT_EQ(Xdg::dataHome(eEmpty::SET, eEmpty::SET), c.dataHomeEmptySet) << c.what;
        EXPECT_EQ(Xdg::configHome(), c.configHome) << c.what;
    }
}

TEST(Xdg, DirectoryListsAndTheirDefaults) {
    using CDirs = std::vector<std::string>;
    struct SCase {
        const char* what;
        CEnv env;
        CDirs dataDirs, dataDirsEmptySet, configDirs;
    };
    const CDirs dataDefaults{"/usr/local/share", "/usr/share"};
    // "/a::/b:" has three colons and so four entries, the second and fourth empty. The default
    // call drops them; SET keeps them, and turns a wholly empty value into one empty entry where
    // the default call falls back to the default list.
    const std::vector<SCase> cases = {
        {"unset", unsetAll(), dataDefaults, dataDefaults, {"/etc/xdg"}},
        {"lists in order",
         with({{"XDG_DATA_DIRS", "/a:/b"}, {"XDG_CONFIG_DIRS", "/c:/d"}}),
         {"/a", "/b"},
         {"/a", "/b"},
         {"/c", "/d"}},
        {"empty entries",
         with({{"XDG_DATA_DIRS", "/a::/b:"}, {"XDG_CONFIG_DIRS", ":/c"}}),
         {"/a", "/b"},
         {"/a", "", "/b", ""},
         {"/c"}},
        {"empty values", with({{"XDG_DATA_DIRS", ""}, {"XDG_CONFIG_DIRS", ""}}), dataDefaults, {""}, {"/etc/xdg"}},
    };
    for (const auto& c : cases) {
        CScopedEnvironment env(c.env);
        EXPECT_EQ(Xdg::dataDirs(), c.dataDirs) << c.what;
        EXPECT_EQ(Xdg::dataDirs(eEmpty::SET), c.dataDirsEmptySet) << c.what;
        EXPECT_EQ(Xdg::configDirs(), c.configDirs) << c.what;
    }
}

TEST(Xdg, RuntimeDirIsNoneWhenUnsetOrEmpty) {
    for (const auto& [value, expected] : std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
             {std::nullopt, std::nullopt}, {"", std::nullopt}, {"/run/user/1", "/run/user/1"}}) {
        CScopedEnvironment env("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(Xdg::runtimeDir(), expected);
    }
}
