#include <gtest/gtest.h>

#include "ui/UITestSupport.hpp"

using namespace Vazarovizid;
using Zudorozid::Memory::makeShared;

namespace {

SFinderResult desktopRow(const std::string& label, const std::string& icon) {
    return {label, icon, nullptr, std::nullopt, true};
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
