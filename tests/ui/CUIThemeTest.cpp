#include <cairo.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "core/Localisation.hpp"
#include "support/CScopedEnvironment.hpp"
#include "ui/CUI.hpp"
#include "ui/UITestSupport.hpp"

using namespace Vazarovizid;
using Zudorozid::Memory::makeShared;

namespace {

const std::string DEFAULT_LOOK = std::string(TESSALY_SOURCE_DIR) + "/tests/fixtures/ui/default-theme.png";

// The scene the default look is pinned on: placeholder, three rows, the second selected.
void drawFixedScene(CTestPanel& panel) {
    panel.show(labels({"Firefox Web Browser", "Files", "Terminal"}));
    panel.key(XKB_KEY_Down);
}

// Number of pixels that differ between two ARGB32 images of the same size; -1 when the sizes differ.
long differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b))
        return -1;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    long differing = 0;
    for (int y = 0; y < h; ++y) {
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
    if (std::getenv("TESSALY_WRITE_FIXTURES")) {
        ASSERT_TRUE(panel.backend->writePNG(DEFAULT_LOOK));
        GTEST_SKIP() << "wrote " << DEFAULT_LOOK;
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(DEFAULT_LOOK.c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << DEFAULT_LOOK;
    cairo_surface_t* drawn = panel.backend->render();
    ASSERT_NE(drawn, nullptr);
    const long differing = differingPixels(drawn, expected);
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
    cairo_surface_t* plain = cairo_surface_reference(panel.backend->render());
    cairo_surface_t* plainCopy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(plain),
                                                            cairo_image_surface_get_height(plain));
    cairo_t* cr = cairo_create(plainCopy);
    cairo_set_source_surface(cr, plain, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(plain);

    rows[0].marks = {{8, 11}}; // "Web"
    panel.show(rows);
    EXPECT_GT(differingPixels(panel.backend->render(), plainCopy), 0);
    const auto& label = panel.ui->rows()[0]->labelText();
    EXPECT_EQ(label->data().bold, (std::vector<STextRange>{{8, 11}}));
    EXPECT_EQ(label->data().text, "Firefox Web Browser") << "plain text, never markup";
    cairo_surface_destroy(plainCopy);
}
