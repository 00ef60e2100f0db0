/*
 * Checks what the look settings do to the drawn window, partly by comparing pixels with a stored
 * picture and partly by reading the theme, palette and widgets. A changed setting travels in two
 * steps: rewrite() replaces the configuration file and reloads it, then reopen() makes the panel
 * take up the new look. Checks made between the two steps still see the old look. The stored
 * picture and the fixed scene belong together, so a change to the scene needs a new picture.
 */
#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "core/Localisation.hpp"
#include "support/CScopedEnvironment.hpp"
#include "ui/CUI.hpp"
#include "ui/UITestSupport.hpp"

using namespace Vazarovizid;
using Zudorozid::Memory::makeShared;

namespace {

// Built from the source directory, so comparing and rewriting use the same file whatever the
// working directory is.
const std::string DEFAULT_LOOK = std::string(TESSALY_SOURCE_DIR) + "/tests/fixtures/ui/default-theme.png";

// The scene the default look is pinned on: placeholder, three rows, the second selected.
void drawFixedScene(CTestPanel& panel) {
    panel.show(labels({"Firefox Web Browser", "Files", "Terminal"}));
    panel.key(XKB_KEY_Down);
}

// Number of pixels that differ between two ARGB32 images of the same size; -1 when the sizes differ.
long differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    // -1 is neither 0 nor above 0, so a size mismatch fails both kinds of check made on this
    // result.
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b))
        return -1;
    // Cairo may still hold pending drawing, which must reach memory before the pixels are read
    // directly.
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    long differing = 0;
    for (int y = 0; y < h; ++y) {
        // The stride counts bytes and may exceed 4 * w, so the row start is found on the byte
        // pointer before the cast. With a stride of 1600, row 2 starts at byte 3200.
        const auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                           static_cast<size_t>(y) * cairo_image_surface_get_stride(a));
        const auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                           static_cast<size_t>(y) * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x)
            differing += ra[x] != rb[x];
    }
    return differing;
}

} // namespace

// The defaults of every theme setting are the look the panel had before it could be themed,
// pixel for pixel. TESSALY_WRITE_FIXTURES=1 writes the fixture anew instead of comparing.
TEST(CUIThemeTest, TheDefaultThemeDrawsTheFixedSceneAsBefore) {
    CTestPanel panel;
    drawFixedScene(panel);
    // Only the variable's presence is tested, so any value switches to writing.
    if (std::getenv("TESSALY_WRITE_FIXTURES")) {
        ASSERT_TRUE(panel.backend->writePNG(DEFAULT_LOOK));
        // Leaves the test here and reports it as skipped, since nothing was compared.
        GTEST_SKIP() << "wrote " << DEFAULT_LOOK;
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(DEFAULT_LOOK.c_str());
    // Cairo reports an unreadable file through the surface's status, not by a null pointer.
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << DEFAULT_LOOK;
    cairo_surface_t* drawn = panel.backend->render();
    ASSERT_NE(drawn, nullptr);
    const long differing = differingPixels(drawn, expected);
    // Also taken for -1, so a picture of the wrong size is kept for inspection too.
    if (differing != 0)
        panel.backend->writePNG(testing::TempDir() + "default-theme-drawn.png");
    EXPECT_EQ(differing, 0) << "drawn picture left in " << testing::TempDir();
    cairo_surface_destroy(expected);
}

// Marked characters are drawn differently (bold) from the same row unmarked, and only there.
TEST(CUIThemeTest, MarkedCharactersAreDrawnBold) {
    CTestPanel panel;
    auto rows = labels({"Firefox Web Browser"});
    panel.show(rows);
    // The extra reference holds the surface during the copy and is given back once the copy is
    // painted.
    cairo_surface_t* plain = cairo_surface_reference(panel.backend->render());
    // A reference alone would share its pixels with the backend. The copy owns its pixels, so the
    // second show() cannot change them.
    cairo_surface_t* plainCopy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(plain),
                                                            cairo_image_surface_get_height(plain));
    cairo_t* cr = cairo_create(plainCopy);
    cairo_set_source_surface(cr, plain, 0, 0);
    // SOURCE writes colour and alpha as they are, without blending.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(plain);

    // The end is exclusive: "Firefox " fills 0 to 7, "Web" fills 8 to 10.
    rows[0].marks = {{8, 11}}; // "Web"
    panel.show(rows);
    // The pixels only prove that something changed; the label's bold range below says where.
    EXPECT_GT(differingPixels(panel.backend->render(), plainCopy), 0);
    const auto& label = panel.ui->rows()[0]->labelText();
    EXPECT_EQ(label->data().bold, (std::vector<STextRange>{{8, 11}}));
    EXPECT_EQ(label->data().text, "Firefox Web Browser") << "plain text, never markup";
    cairo_surface_destroy(plainCopy);
}

namespace {

// Opening the stream empties the file, so settings left out of text are gone. The temporary stream
// closes at the end of its statement, which puts the text on disk before reload() reads it.
void rewrite(CTestPanel& panel, const std::string& text) {
    std::ofstream(panel.config.dir() / "tessaly" / "tessaly.conf") << text;
    g_pConfigManager->reload();
}

void reopen(CTestPanel& panel) {
    panel.ui->setWindowOpen(false);
    panel.ui->setWindowOpen(true);
    panel.backend->runUntilIdle();
}

} // namespace

// Every look setting reaches what it is for at the next opening, without a restart; the open
// panel keeps its look until then.
TEST(CUIThemeTest, EachSettingChangesItsPartAtTheNextOpening) {
    CTestPanel panel;
    // Colours take six hex digits, or eight with alpha last: 445566FF is expected as the ARGB
    // pixel 0xFF445566 below. Case does not matter, as 0a0B0c must equal 0A0B0C.
    rewrite(panel, "ui {\n"
                   "  font = DejaVu Serif Bold 14\n"
                   "  background = 112233\n"
                   "  search_background = 445566FF\n"
                   "  text = 010203\n"
                   "  placeholder = 0a0B0c\n"
                   "  border = FF0000\n"
                   "  selection = 00FF0080\n"
                   "  prompt = 00FFFF\n"
                   "  rounding = 0\n"
                   "  border_width = 3\n"
                   "  padding = 10\n"
                   "  window_size = 500, 300\n"
                   "}\n");
    const auto palette = panel.backend->getPalette();
    EXPECT_EQ(palette->color(CPalette::COLOR_BACKGROUND), STheme{}.background) << "not while open";
    EXPECT_EQ(panel.ui->window()->logicalSize(), (Zudorozid::Math::Vector2D{400, 260}));

    reopen(panel);
    panel.show(labels({"one", "two"}));
    // Moves the selection to row 1, whose root is checked for the selection colour below.
    panel.key(XKB_KEY_Down);
    const auto& theme = panel.ui->theme();
    // The palette was fetched before the reopening, so these checks also need that same object to
    // be updated in place.
    EXPECT_EQ(palette->m_defaultFontFamily, "DejaVu Serif Bold");
    EXPECT_FLOAT_EQ(palette->m_fontSizePt, 14.F);
    // Row height is twice the font's points plus 4, here 32.
    EXPECT_DOUBLE_EQ(panel.ui->rows()[0]->root()->size().y, 2 * 14.0 + 4) << "rows follow the font size";
    EXPECT_EQ(panel.ui->rows()[0]->labelText()->data().fontFamily, "DejaVu Serif Bold");
    EXPECT_EQ(palette->color(CPalette::COLOR_TEXT), *CZelkColor::fromHex("010203"));
    EXPECT_EQ(palette->color(CPalette::COLOR_TEXT_DIM), *CZelkColor::fromHex("0A0B0C"));
    EXPECT_EQ(theme.prompt, *CZelkColor::fromHex("00FFFF"));
    EXPECT_EQ(panel.ui->prompt()->data().color(), *CZelkColor::fromHex("00FFFF")) << "the picker's prompt";
    EXPECT_EQ(panel.ui->rows()[1]->root()->data().color(), *CZelkColor::fromHex("00FF0080"));
    EXPECT_EQ(panel.ui->window()->logicalSize(), (Zudorozid::Math::Vector2D{500, 300}));
    EXPECT_DOUBLE_EQ(panel.ui->searchBox()->position().x, 10.0) << "padding";

    // The pixels: the border, 3 wide and unrounded, then the background and the search box.
    auto pixel = [&](int x, int y) { return panel.backend->pixelAt(x, y); };
    EXPECT_EQ(pixel(0, 0), 0xFFFF0000U) << "square corner";
    // A border of 3 covers columns 0 to 2, so x = 2 is its last column and x = 3 the first one
    // showing the background.
    EXPECT_EQ(pixel(2, 150), 0xFFFF0000U);
    EXPECT_EQ(pixel(3, 290), 0xFF112233U);
    EXPECT_EQ(pixel(400, 20), 0xFF445566U);

    // Removing the lines brings the defaults back, again at the next opening.
    rewrite(panel, "");
    reopen(panel);
    EXPECT_EQ(panel.ui->theme().rounding, 10);
    EXPECT_EQ(panel.ui->window()->logicalSize(), (Zudorozid::Math::Vector2D{400, 260}));
    // Repeats the steps of drawFixedScene(), because the result is held against the same picture;
    // keep the two alike.
    panel.show(labels({"Firefox Web Browser", "Files", "Terminal"}));
    panel.key(XKB_KEY_Down);
    cairo_surface_t* expected = cairo_image_surface_create_from_png(DEFAULT_LOOK.c_str());
    EXPECT_EQ(differingPixels(panel.backend->render(), expected), 0) << "back to the default look";
    cairo_surface_destroy(expected);
}

// A wrong value is one ERR line naming the setting and its line; that setting keeps the value
// it had, the others in the file apply.
TEST(CUIThemeTest, AWrongValueIsOneErrorAndKeepsThePreviousValue) {
    struct SCase {
        const char* line;
        const char* key;
    };
    // The cases break different rules: a non-hex letter, five digits, a negative number, a word
    // for a number, a value out of range, and fonts with an oversized size, a unit or just a
    // comma.
    const SCase cases[] = {
        {"ui:background = 12345G", "ui:background"}, {"ui:selection = 12345", "ui:selection"},
        {"ui:border_width = -1", "ui:border_width"}, {"ui:rounding = round", "ui:rounding"},
        {"ui:padding = 1000", "ui:padding"},         {"ui:font = DejaVu Sans 500", "ui:font"},
        {"ui:font = DejaVu Sans 11px", "ui:font"},   {"ui:font = ,", "ui:font"},
    };
    for (const auto& c : cases) {
        // A new panel for each case keeps one case's retained value out of the next.
        CTestPanel panel;
        // A rounding of 3 differs from the default of 10, so a kept value can be told from a
        // default.
        const std::string good = "ui:background = 112233\nui:selection = 11223344\nui:border_width = 2\n"
                                 "ui:rounding = 3\nui:padding = 5\nui:font = DejaVu Serif 12\n";
        rewrite(panel, good);
        reopen(panel);
        const STheme before = panel.ui->theme();

        // Capturing spans only the second rewrite(), so output from opening the panel is not
        // counted.
        testing::internal::CaptureStdout();
        rewrite(panel, std::string("ui:text = 010203\n") + c.line + "\n");
        const std::string out = testing::internal::GetCapturedStdout();
        reopen(panel);
        const STheme after = panel.ui->theme();

        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_TRUE(out.starts_with("[ERR] Error in config: line 2: \"" + std::string(c.key) + "\"")) << out;
        EXPECT_EQ(after.text, *CZelkColor::fromHex("010203")) << c.line << ": the good line applies";
        const std::string key = c.key;
        // The second file names background only in its own case. There the old 112233 stays; in
        // the others the line is missing, so the default returns.
        if (key == "ui:background")
            EXPECT_EQ(after.background, before.background);
        else
            EXPECT_EQ(after.background, STheme{}.background) << "a removed line is its default again";
        if (key == "ui:selection")
            EXPECT_EQ(after.selection, before.selection);
        if (key == "ui:border_width")
            EXPECT_EQ(after.borderWidth, 2);
        if (key == "ui:rounding")
            EXPECT_EQ(after.rounding, 3);
        if (key == "ui:padding")
            EXPECT_EQ(after.padding, 5);
        // One setting carries both family and size, so a wrong size must leave the old family in
        // place as well.
        if (key == "ui:font") {
            EXPECT_EQ(after.fontFamily, "DejaVu Serif");
            EXPECT_FLOAT_EQ(after.fontPt, 12.F);
        }
    }
}
