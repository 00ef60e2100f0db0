#include <gtest/gtest.h>

#include "platform/util/CConstVarList.hpp"
#include "platform/util/CVarList2.hpp"
#include "platform/util/StringUtils.hpp"

using namespace Zudorozid::String;

namespace {

std::vector<std::string> pieces(const CConstVarList& list) {
    return {list.begin(), list.end()};
}

} // namespace

TEST(CConstVarList, KeepsEmptyPiecesSoNSeparatorsGiveNPlusOne) {
    EXPECT_EQ(pieces(CConstVarList("", 0, ',', false)), std::vector<std::string>{""});
    EXPECT_EQ(pieces(CConstVarList("a,,b", 0, ',', false)), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(pieces(CConstVarList("a,", 0, ',', false)), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(pieces(CConstVarList("a::b:", 0, ':', true)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pieces(CConstVarList("a,b,c", 2, ',', false)), (std::vector<std::string>{"a", "b,c"}));
}

TEST(CVarList2, SplitsAtWhiteSpaceAndHonoursEscapes) {
    EXPECT_EQ(CVarList2(" fire\tfox \n", 0, 's', true, false).pieces(), (std::vector<std::string>{"fire", "fox"}));
    EXPECT_EQ(CVarList2("Web;Browser;", 0, ';', true, true).pieces(), (std::vector<std::string>{"Web", "Browser"}));
    EXPECT_EQ(CVarList2("a\\;b;c", 0, ';', true, true).pieces(), (std::vector<std::string>{"a;b", "c"}));
    EXPECT_EQ(CVarList2("a;;b", 0, ';', false, false).pieces(), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(CVarList2("   ", 0, 's', true, false).empty());
}

TEST(StringUtils, TrimAndReplace) {
    EXPECT_EQ(trim(" \t\v\f\r\nabc d \n"), "abc d");
    EXPECT_EQ(trim("   "), "");
    std::string cmd = "firefox %u 100%%U";
    replaceInString(cmd, "%u", "");
    replaceInString(cmd, "%U", "");
    EXPECT_EQ(cmd, "firefox  100%");
    EXPECT_EQ(toLowerAscii("ÉFire"), "Éfire");
}
