#include <gtest/gtest.h>

#include "platform/toolkit/CHeadlessBackend.hpp"
#include "platform/toolkit/TextRendering.hpp"

using namespace Vazarovizid;

// Font names as the font finder hands them over: family plus style words. A family no
// installed face has falls back to the palette's default; the size is always the one asked for.
TEST(TextRendering, FontNamesResolve) {
    auto backend = IBackend::createHeadless({.scale = 1.0, .loadFonts = false});
    struct SCase {
        std::string name;
        std::string family;
        PangoWeight weight;
        PangoStyle style;
    };
    const SCase cases[] = {
        {"DejaVu Sans Bold Oblique", "DejaVu Sans", PANGO_WEIGHT_BOLD, PANGO_STYLE_OBLIQUE},
        {"DejaVu Serif", "DejaVu Serif", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL},
        {"dejavu sans mono", "dejavu sans mono", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL},
        {"No Such Family Anywhere", "DejaVu Sans", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL},
        {"Missing Font 3270", "DejaVu Sans", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL},
        {"", "DejaVu Sans", PANGO_WEIGHT_NORMAL, PANGO_STYLE_NORMAL},
    };
    for (const auto& c : cases) {
        const PangoFontDescription* d = TextRendering::font(c.name, 13.5F);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_STREQ(pango_font_description_get_family(d), c.family.c_str()) << c.name;
        EXPECT_EQ(pango_font_description_get_weight(d), c.weight) << c.name;
        EXPECT_EQ(pango_font_description_get_style(d), c.style) << c.name;
        EXPECT_EQ(pango_font_description_get_size(d), static_cast<int>(13.5 * PANGO_SCALE)) << c.name;
    }
}

// What a label or a box may show: valid UTF-8 without control characters.
TEST(TextRendering, DisplayableText) {
    EXPECT_EQ(TextRendering::displayable("plain"), "plain");
    EXPECT_EQ(TextRendering::displayable(std::string("a\nb\tc\0d", 7)), "a b c d");
    EXPECT_EQ(TextRendering::displayable("<b>not markup</b> &amp;"), "<b>not markup</b> &amp;");
    const std::string fixed = TextRendering::displayable("ok\xff\xfe"
                                                         "é");
    EXPECT_TRUE(g_utf8_validate(fixed.data(), static_cast<gssize>(fixed.size()), nullptr));
    EXPECT_EQ(fixed.rfind("ok", 0), 0U);
    EXPECT_TRUE(fixed.ends_with("é"));
}

// What a key press may type into a box (and so what key repeat repeats): no control characters.
TEST(TextRendering, PrintableText) {
    const std::pair<std::string, bool> cases[] = {
        {"a", true},   {"é", true},   {" ", true},     {"", false},
        {"\t", false}, {"\r", false}, {"\x7f", false}, {"a\nb", false},
    };
    for (const auto& [text, printable] : cases)
        EXPECT_EQ(TextRendering::printable(text), printable) << text;
}
