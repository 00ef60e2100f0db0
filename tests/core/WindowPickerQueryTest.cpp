// The window over the real query worker with the option-list finder as its picker, joined as
// the first instance joins them.
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "PickerParts.hpp"
#include "core/Localisation.hpp"
#include "finders/CIPCFinder.hpp"
#include "platform/toolkit/CKeyboardLayouts.hpp"
#include "query/CQueryProcessor.hpp"
#include "support/CTestKeymap.hpp"
#include "ui/CUI.hpp"
#include "ui/UITestSupport.hpp"

using Zudorozid::Memory::makeShared;

namespace {

// The window over the real worker with an option list as its picker, as a later start with
// --options would leave it.
class CUIPickerTest : public testing::Test {
protected:
    void start(const std::string& settings, const std::vector<std::string>& options) {
        registerTranslations();
        config.emplace(settings);
        g_pIPCFinder = makeShared<CIPCFinder>();
        g_pIPCFinder->setOptions(options);
        ui = makeShared<CUI>(false, pickerParts());
        ASSERT_TRUE(ui->ready());
        ui->prepare();
        g_pQueryProcessor->setResultsTarget(ui);
        g_pQueryProcessor->setOverrideFinder(g_pIPCFinder.get());
        ui->setWindowOpen(true);
        waitForResults();
    }
    void TearDown() override {
        g_pQueryProcessor->setOverrideFinder(nullptr);
        g_pQueryProcessor->setResultsTarget({});
        g_pQueryProcessor->setRetyping({});
        ui.reset();
        headless.backend->runUntilIdle();
        g_pIPCFinder.reset();
    }

    // Types `text` into the search box and waits for its results.
    void type(const std::string& text) {
        headless.backend->typeText(text);
        waitForResults();
    }
    void waitForResults() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        headless.backend->runUntilIdle();
        while (ui->queryPending() && std::chrono::steady_clock::now() < deadline)
            headless.backend->loop().iterate(100);
        ASSERT_FALSE(ui->queryPending());
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& r : ui->results())
            out.push_back(r.label);
        return out;
    }

    std::optional<CTempConfig> config;
    CHeadlessOverride headless{false};
    Zudorozid::Memory::CSharedPointer<CUI> ui;
};

} // namespace

// With hide_unmatched a text that matches nothing empties the list: Enter does nothing, the
// panel stays open and the picker is not answered; a matching text then picks as usual.
TEST_F(CUIPickerTest, HiddenUnmatchedLeavesAnEmptyListThatEnterCannotPick) {
    start("general:hide_unmatched = 1", {"yes", "no", "maybe"});
    EXPECT_EQ(labels(), (std::vector<std::string>{"yes", "no", "maybe"})); // the empty text keeps its list
    type("qqq");
    EXPECT_TRUE(labels().empty());
    headless.backend->pressKey(XKB_KEY_Return);
    headless.backend->runUntilIdle();
    EXPECT_TRUE(ui->windowOpen());
    EXPECT_FALSE(ui->activateWhenReady());

    for (int i = 0; i < 3; ++i)
        headless.backend->pressKey(XKB_KEY_BackSpace);
    waitForResults();
    EXPECT_EQ(labels().size(), 3u);
    type("may");
    EXPECT_EQ(labels(), std::vector<std::string>{"maybe"});
    headless.backend->pressKey(XKB_KEY_Return);
    headless.backend->runUntilIdle();
    EXPECT_FALSE(ui->windowOpen());
}

// The seat's keymap reaches the query worker: with us,ru, text typed on the Russian layout
// finds the option spelled with the same keys on the US one; without the setting it does not.
TEST_F(CUIPickerTest, TextTypedInTheOtherLayoutFindsWhatWasMeant) {
    CTestKeymap keymap("us,ru");
    ASSERT_TRUE(keymap.get());
    start("general:hide_unmatched = 1", {"Terminal", "Firefox", "Files"});
    headless.backend->setKeyboardLayouts(makeShared<const Vazarovizid::CKeyboardLayouts>(keymap.get()));
    type("ашкуащч");
    EXPECT_EQ(labels(), std::vector<std::string>{"Firefox"});
}

TEST_F(CUIPickerTest, OtherLayoutsCanBeTurnedOff) {
    CTestKeymap keymap("us,ru");
    ASSERT_TRUE(keymap.get());
    start("general {\n hide_unmatched = 1\n match_other_layouts = 0\n}", {"Terminal", "Firefox", "Files"});
    headless.backend->setKeyboardLayouts(makeShared<const Vazarovizid::CKeyboardLayouts>(keymap.get()));
    type("ашкуащч");
    EXPECT_TRUE(labels().empty());
}
