/*
 * Checks how strings are split, trimmed, replaced and lowered. Both list classes take the text, a
 * piece limit, a separator and a flag that drops empty pieces; CVarList2 takes one more flag for
 * backslash escapes. A limit of 0 means no limit, and the separator 's' stands for white space.
 */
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
    // The pieces are a, empty, b, empty; with the last flag set the two empty ones go.
    EXPECT_EQ(pieces(CConstVarList("a::b:", 0, ':', true)), (std::vector<std::string>{"a", "b"}));
    // At the limit of 2 the last piece keeps the rest, separators included.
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
    // Removing %u leaves the spaces on both sides of it, hence two; removing %U from 100%%U takes
    // the second percent sign with it and leaves 100%.
    EXPECT_EQ(cmd, "firefox  100%");
    // É is made of bytes outside ASCII, which stay as they are.
    EXPECT_EQ(toLowerAscii("ÉFire"), "Éfire");
}

TEST(CVarList2, OnlySeparatorAndBackslashEscapesAreDecoded) {
    struct SCase {
        std::string text;
        std::vector<std::string> pieces;
    };
    const std::vector<SCase> cases = {
        {"a\\;b;c", {"a;b", "c"}},
        {"a\\\\;b", {"a\\", "b"}},         // an escaped backslash, then a real separator
        {"x\\sy;z\\n", {"x\\sy", "z\\n"}}, // left for the caller
        {"end\\", {"end\\"}},              // a lone backslash at the end stays
        {"\\;", {";"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVarList2(c.text, 0, ';', true, true).pieces(), c.pieces) << c.text;
    // Without escapes a backslash is an ordinary byte.
    EXPECT_EQ(CVarList2("a\\;b", 0, ';', false, false).pieces(), (std::vector<std::string>{"a\\", "b"}));
}

// A hex escape takes in each hex digit that follows, so the literals below are broken before b and
// c: \x85c in one piece would be a single escape.
TEST(CVarList2, WhiteSpaceSeparatorMeansTheSixCLocaleBytes) {
    EXPECT_EQ(CVarList2("a\tb\nc\vd\fe\rf g", 0, 's', true, false).pieces(),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
    // Bytes outside ASCII never split, whatever the locale thinks of them.
    EXPECT_EQ(CVarList2("a\xc2\xa0"
                        "b\x85"
                        "c",
                        0, 's', true, false)
                  .pieces(),
              (std::vector<std::string>{"a\xc2\xa0"
                                        "b\x85"
                                        "c"}));
    EXPECT_EQ(CConstVarList("a b\tc", 0, 's', false).size(), 3u);
}
