// The window with the option-list finder behind it, joined as the first instance joins them:
// the window drops a closed picker's list through its parts, and the finder holds the list.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "PickerParts.hpp"
#include "finders/CIPCFinder.hpp"
#include "ui/CUITestBase.hpp"

using Zudorozid::Memory::makeShared;

namespace {

class CUITest : public CUITestBase {
protected:
    SWindowParts parts() const override { return pickerParts(); }
};

} // namespace

TEST_F(CUITest, ClosingDropsThePickersOptionListButNotOneThatArrivedMeanwhile) {
    g_pIPCFinder = makeShared<CIPCFinder>();
    g_pIPCFinder->setOptions(std::vector<std::string>{"a", "b"});
    key(XKB_KEY_Escape);
    EXPECT_EQ(g_pIPCFinder->optionCount(), 0U);

    // The next picker's list lands before the loop gets to the release.
    ui->setWindowOpen(true);
    headless.backend->runUntilIdle();
    ui->setWindowOpen(false);
    g_pIPCFinder->setOptions(std::vector<std::string>{"x"});
    ui->setWindowOpen(true);
    headless.backend->runUntilIdle();
    EXPECT_EQ(g_pIPCFinder->optionCount(), 1U);
    g_pIPCFinder.reset();
}
