#include <fmt/format.h>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "ui/UITestSupport.hpp"

using namespace Vazarovizid;
using Zudorozid::Memory::makeShared;

namespace {

SFinderResult desktopRow(const std::string& label, const std::string& icon) {
    return {label, icon, nullptr, std::nullopt, true, {}};
}

// Where each attached row's label starts, relative to its row.
std::vector<double> labelOffsets(CTestPanel& panel, size_t count) {
    panel.backend->render();
    std::vector<double> out;
    for (size_t i = 0; i < count; ++i) {
        const auto& row = *panel.ui->rows()[i];
        out.push_back(row.labelText()->position().x - row.root()->position().x);
    }
    return out;
}

} // namespace

// The icon slot is decided by the finder of the list shown: every row of a list with icons
// starts its label at the same place, found icon or not, and a list without icons starts flush
// left, whatever the rows showed before.
TEST(CUIRowsTest, LabelsLineUpAcrossTheListsThatUsedToMisalign) {
    CTestPanel panel("", 1.0, makeShared<CFakeIconBackend>());
    const std::vector<SFinderResult> withIcons = {desktopRow("Firefox", "found-firefox"),
                                                  desktopRow("Broken", "tessaly-no-such-icon"),
                                                  desktopRow("No icon line", "")};
    panel.show(withIcons);
    const auto indented = labelOffsets(panel, 3);
    EXPECT_EQ(indented[1], indented[0]);
    EXPECT_EQ(indented[2], indented[0]);

    panel.show(labels({"😀 -> GRINNING FACE", "DejaVu Sans", "= 4"}));
    const auto flush = labelOffsets(panel, 3);
    for (double x : flush)
        EXPECT_LT(x, indented[0]);
    EXPECT_EQ(flush[1], flush[0]);
    EXPECT_EQ(flush[2], flush[0]);

    // Empty icon names only, after the list without icons: still the icon slot.
    panel.show({desktopRow("A", ""), desktopRow("B", ""), desktopRow("C", "")});
    EXPECT_EQ(labelOffsets(panel, 3), indented);

    // The same lists again in the other order give the same columns.
    panel.show(labels({"x", "y", "z"}));
    EXPECT_EQ(labelOffsets(panel, 3), flush);
    panel.show(withIcons);
    EXPECT_EQ(labelOffsets(panel, 3), indented);

    // An unchanged decision looks nothing up again.
    const int lookups = dynamic_cast<CFakeIconBackend&>(*panel.backend).icons->lookups;
    panel.show(withIcons);
    EXPECT_EQ(dynamic_cast<CFakeIconBackend&>(*panel.backend).icons->lookups, lookups);
}

namespace {

// Rows the viewport shows only in part (the list area must show whole rows), as a message.
std::string cutRows(CTestPanel& panel) {
    panel.backend->render();
    const auto& area = *panel.ui->scrollArea();
    const double top = area.position().y, bottom = top + area.size().y;
    std::string out;
    for (const auto& child : panel.ui->resultsColumn()->children()) {
        const double y0 = child->position().y, y1 = y0 + child->size().y;
        const bool inside = y0 >= top - 1e-6 && y1 <= bottom + 1e-6;
        const bool outside = y1 <= top + 1e-6 || y0 >= bottom - 1e-6;
        if (!inside && !outside)
            out += fmt::format(" row at {}..{} in viewport {}..{};", y0, y1, top, bottom);
    }
    return out;
}

} // namespace

// At any scale and font size the panel shows whole rows: stepping or paging through a full
// list and turning the wheel never leave a row cut at either edge.
TEST(CUIRowsTest, TheListAreaShowsWholeRowsAtEveryScaleAndFontSize) {
    for (const double scale : {1.0, 2.0}) {
        for (const float pt : {11.F, 15.F}) {
            CTestPanel panel(fmt::format("ui:font = DejaVu Sans {}", pt), scale);
            ASSERT_FLOAT_EQ(panel.backend->getPalette()->m_fontSizePt, pt);
            const std::string where = fmt::format("scale {}, {} pt", scale, pt);
            panel.show(makeResults(CUI::ROW_COUNT));
            EXPECT_EQ(cutRows(panel), "") << where << ", at the top";
            for (size_t i = 0; i + 1 < CUI::ROW_COUNT; ++i) {
                panel.key(XKB_KEY_Down);
                EXPECT_EQ(cutRows(panel), "") << where << ", row " << panel.ui->selectedIndex() << " selected";
            }
            for (int i = 0; i < 4; ++i) {
                panel.key(XKB_KEY_Page_Up);
                EXPECT_EQ(cutRows(panel), "") << where << ", paged up";
            }
            const auto& area = panel.ui->scrollArea();
            panel.backend->injectPointerMotion(area->position() + area->size() * 0.5);
            for (const double notch : {15.0, 15.0, -10.0, 120.0, -120.0}) {
                panel.backend->injectAxis(0, notch);
                EXPECT_EQ(cutRows(panel), "") << where << ", wheel " << notch;
            }
        }
    }
}
