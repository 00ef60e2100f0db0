#include <gtest/gtest.h>

#include "platform/toolkit/CKeyboardLayouts.hpp"
#include "support/CTestKeymap.hpp"

using Vazarovizid::CKeyboardLayouts;

// Text typed on the keys of one layout reads as the other layout would have typed it, in both
// directions and with Shift; what the target layout types itself stays.
TEST(CKeyboardLayouts, RetypesTextBetweenTwoLayoutsBothWays) {
    CTestKeymap keymap("us,ru");
    ASSERT_TRUE(keymap.get()) << "no xkb data (package xkb-data)";
    const CKeyboardLayouts layouts(keymap.get());
    ASSERT_EQ(layouts.layoutCount(), 2u);

    struct SCase {
        const char* typed;
        size_t layout;
        const char* expected;
    };
    const SCase cases[] = {
        {"ашкуащч", 0, "firefox"},   {"firefox", 1, "ашкуащч"},
        {"Ашкуащч", 0, "Firefox"},                  // Shift level to Shift level
        {"ашкуащч", 1, "ашкуащч"},                  // already that layout's text
        {"fire fox", 1, "ашку ащч"}, {"ю", 0, "."}, // the key of "ю" gives "." in us ...
        {"a.b", 1, "ф.и"},                          // ... but "." is typed by ru itself, so it stays
        {"1 2", 1, "1 2"},                          // digits and blanks are the same in both
        {"日本\xff", 0, "日本\xff"},                // no key gives them; malformed bytes pass through
    };
    for (const auto& c : cases)
        EXPECT_EQ(layouts.retype(c.typed, c.layout), c.expected) << c.typed << " -> layout " << c.layout;

    EXPECT_EQ(layouts.otherLayoutTexts("ашкуащч"), std::vector<std::string>{"firefox"});
    EXPECT_EQ(layouts.otherLayoutTexts("firefox"), std::vector<std::string>{"ашкуащч"});
    EXPECT_TRUE(layouts.otherLayoutTexts("123").empty());
}

// With one layout there is nothing to retype into: today's matching exactly.
TEST(CKeyboardLayouts, OneLayoutGivesNoOtherTexts) {
    CTestKeymap keymap("us");
    ASSERT_TRUE(keymap.get());
    const CKeyboardLayouts layouts(keymap.get());
    EXPECT_EQ(layouts.layoutCount(), 1u);
    EXPECT_TRUE(layouts.otherLayoutTexts("firefox").empty());
    EXPECT_TRUE(layouts.otherLayoutTexts("ашкуащч").empty());
    EXPECT_EQ(CKeyboardLayouts(nullptr).layoutCount(), 0u);
}
