#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "core/Localisation.hpp"
#include "support/CScopedEnvironment.hpp"
#include "ui/CUI.hpp"
#include "ui/CUITestBase.hpp"
#include "ui/UITestSupport.hpp"

using namespace Vazarovizid;
using Zudorozid::Memory::makeShared;

namespace {

class CUITest : public CUITestBase {};

class CUIHiddenStartTest : public CUITest {
protected:
    bool openOnStart() const override { return false; }
};

} // namespace

TEST_F(CUITest, BuildsThePanelTreeWithPlaceholderAndFiftyAttachedRows) {
    const auto& root = ui->window()->m_rootElement;
    ASSERT_EQ(root->children().size(), 1U);
    const auto& background = root->children()[0];
    ASSERT_EQ(background->children().size(), 1U);
    const auto& column = background->children()[0];
    ASSERT_EQ(column->children().size(), 3U);
    EXPECT_EQ(column->children()[0], ui->searchRow());
    ASSERT_EQ(ui->searchRow()->children().size(), 1U);
    EXPECT_EQ(ui->searchRow()->children()[0], ui->searchBox());
    EXPECT_EQ(column->children()[2], ui->scrollArea());
    EXPECT_TRUE(ui->scrollArea()->grow());
    EXPECT_EQ(ui->searchBox()->data().placeholder, "Search...");

    // Opened at start with the empty list: every row was built, none is attached.
    EXPECT_TRUE(ui->windowOpen());
    EXPECT_TRUE(ui->window()->isOpen());
    EXPECT_EQ(ui->rows().size(), CUI::ROW_COUNT);
    EXPECT_TRUE(attachedRows().empty());
    EXPECT_TRUE(ui->queryPending());

    // The panel is drawn at once, before any result: its centre has the panel's colour.
    ASSERT_NE(headless.backend->render(), nullptr);
    EXPECT_NE(headless.backend->pixelAt(200, 130) & 0xff000000U, 0U);
}

TEST_F(CUIHiddenStartTest, StaysHiddenUntilOpenedAndOpeningTwiceChangesNothing) {
    EXPECT_FALSE(ui->windowOpen());
    EXPECT_FALSE(ui->window()->isOpen());
    EXPECT_EQ(attachedRows(), iota(CUI::ROW_COUNT)); // run() attaches all 50 before any list

    ui->setWindowOpen(true);
    headless.backend->typeText("fi");
    headless.backend->runUntilIdle();
    ASSERT_EQ(ui->searchBox()->currentText(), "fi");
    show(3);

    // A second open must not reset the text, the list or the pending state.
    ui->setWindowOpen(true);
    EXPECT_EQ(ui->searchBox()->currentText(), "fi");
    EXPECT_EQ(ui->results().size(), 3U);
    EXPECT_FALSE(ui->queryPending());
}

TEST_F(CUITest, ReopeningClearsTextAndListAndStartsAtTheFirstRow) {
    headless.backend->typeText("term");
    headless.backend->runUntilIdle();
    show(5);
    key(XKB_KEY_Down);
    key(XKB_KEY_Escape);
    EXPECT_FALSE(ui->window()->isOpen());
    // Kept across the close...
    EXPECT_EQ(ui->searchBox()->currentText(), "term");
    EXPECT_EQ(ui->results().size(), 5U);

    // ...and cleared by the next open.
    ui->setWindowOpen(true);
    headless.backend->runUntilIdle();
    EXPECT_EQ(ui->searchBox()->currentText(), "");
    EXPECT_TRUE(ui->results().empty());
    EXPECT_EQ(ui->selectedIndex(), 0U);
    EXPECT_TRUE(ui->queryPending());
    EXPECT_FALSE(ui->activateWhenReady());
}

TEST_F(CUITest, StartingOverClearsAnOpenWindowAndCancelsAWaitingEnter) {
    headless.backend->typeText("web");
    headless.backend->runUntilIdle();
    show(3);
    key(XKB_KEY_Down);
    ui->requeryCurrentText();
    key(XKB_KEY_Return); // waits for the results of "web"
    ASSERT_TRUE(ui->activateWhenReady());

    ui->startOver();
    EXPECT_TRUE(ui->window()->isOpen());
    EXPECT_EQ(ui->searchBox()->currentText(), "");
    EXPECT_TRUE(ui->results().empty());
    EXPECT_EQ(ui->selectedIndex(), 0U);
    EXPECT_TRUE(ui->queryPending());
    EXPECT_FALSE(ui->activateWhenReady());
    show(2);
    EXPECT_TRUE(journal.empty()); // the Enter meant for the old list ran nothing

    // A hidden window has nothing to start over.
    key(XKB_KEY_Escape);
    ui->startOver();
    EXPECT_FALSE(ui->window()->isOpen());
    EXPECT_FALSE(ui->queryPending());
}

TEST_F(CUITest, APromptAndARowLimitLastForOneOpening) {
    const auto fullSize = ui->window()->logicalSize();
    ui->setOpeningLook("Pick:", 3);
    headless.backend->runUntilIdle();
    ASSERT_EQ(ui->searchRow()->children().size(), 2U);
    EXPECT_EQ(ui->searchRow()->children()[0], ui->prompt());
    EXPECT_EQ(ui->prompt()->data().text, "Pick:");
    EXPECT_TRUE(ui->searchBox()->focused());
    // The search row and the gaps, then three whole rows.
    const double pitch = ui->rows()[0]->root()->requestedSize().value().y + 2;
    EXPECT_DOUBLE_EQ(ui->window()->logicalSize().y, 45 + 3 * pitch);
    EXPECT_DOUBLE_EQ(ui->window()->logicalSize().x, fullSize.x);

    key(XKB_KEY_Escape);
    ASSERT_EQ(ui->searchRow()->children().size(), 1U);
    EXPECT_EQ(ui->searchRow()->children()[0], ui->searchBox());
    EXPECT_EQ(ui->window()->logicalSize(), fullSize);

    // Starting over drops them too: a new list brings its own.
    ui->setWindowOpen(true);
    ui->setOpeningLook("Again:", 5);
    ui->startOver();
    EXPECT_EQ(ui->searchRow()->children().size(), 1U);
    EXPECT_EQ(ui->window()->logicalSize(), fullSize);
}

TEST_F(CUITest, ASurfaceClosedByTheCompositorCanBeOpenedAgain) {
    ui->window()->m_events.closed.emit();
    headless.backend->runUntilIdle();
    EXPECT_FALSE(ui->windowOpen());
    ui->setWindowOpen(true);
    headless.backend->runUntilIdle();
    EXPECT_TRUE(ui->windowOpen());
    EXPECT_TRUE(ui->window()->isOpen());
}

TEST_F(CUITest, ResultListsAttachRowsInOrderAndDetachFromTheEnd) {
    show(7);
    EXPECT_EQ(attachedRows(), iota(7));
    EXPECT_EQ(ui->rows()[6]->shownLabel(), "item6");
    EXPECT_EQ(activeRows(), std::vector<size_t>{0});

    show(3);
    EXPECT_EQ(attachedRows(), iota(3));
    EXPECT_EQ(ui->rows()[5]->shownLabel(), ""); // detached rows are blanked

    show(CUI::ROW_COUNT);
    EXPECT_EQ(attachedRows(), iota(CUI::ROW_COUNT));

    show(0);
    EXPECT_TRUE(attachedRows().empty());
    EXPECT_EQ(activeRows(), std::vector<size_t>{0}); // row 0 keeps the highlight, detached
}

TEST_F(CUITest, ArrowKeysMoveTheSelectionWithinTheListWithoutWrapping) {
    show(3);
    struct SStep {
        uint32_t keysym;
        uint64_t expected;
    };
    const SStep steps[] = {
        {XKB_KEY_Up, 0},   // first row: stays
        {XKB_KEY_Down, 1}, //
        {XKB_KEY_Down, 2}, //
        {XKB_KEY_Down, 2}, // last row: stays
        {XKB_KEY_a, 2},    // other keys are ignored
        {XKB_KEY_Up, 1},   //
    };
    for (const auto& s : steps) {
        key(s.keysym);
        EXPECT_EQ(ui->selectedIndex(), s.expected) << "after keysym " << std::hex << s.keysym;
        EXPECT_EQ(activeRows(), std::vector<size_t>{s.expected});
    }

    // Releases are ignored.
    headless.backend->injectKey({XKB_KEY_Down, false, "", 0, false});
    headless.backend->runUntilIdle();
    EXPECT_EQ(ui->selectedIndex(), 1U);

    // A new list starts at the top again.
    show(4);
    EXPECT_EQ(ui->selectedIndex(), 0U);
}

// The keys of other launchers move like Down and Up; Page Down and Page Up move by the rows the
// list shows. None wraps around, and the search box keeps its text.
TEST_F(CUITest, ListKeysMoveTheSelectionAndStopAtBothEnds) {
    show(CUI::ROW_COUNT);
    headless.backend->render();
    const uint64_t page = static_cast<uint64_t>(ui->scrollArea()->size().y / (ui->rows()[0]->root()->size().y + 2));
    ASSERT_GE(page, 2U);
    const uint64_t last = CUI::ROW_COUNT - 1;
    struct SStep {
        uint32_t keysym;
        uint32_t modifiers;
        uint64_t expected;
    };
    const SStep steps[] = {
        {XKB_KEY_p, Input::MOD_CTRL, 0},                     // top: stays
        {XKB_KEY_k, Input::MOD_CTRL, 0},                     //
        {XKB_KEY_ISO_Left_Tab, Input::MOD_SHIFT, 0},         //
        {XKB_KEY_Page_Up, 0, 0},                             //
        {XKB_KEY_n, Input::MOD_CTRL, 1},                     //
        {XKB_KEY_j, Input::MOD_CTRL, 2},                     //
        {XKB_KEY_Tab, 0, 3},                                 //
        {XKB_KEY_ISO_Left_Tab, Input::MOD_SHIFT, 2},         //
        {XKB_KEY_Tab, Input::MOD_SHIFT, 1},                  // Shift+Tab as some keymaps send it
        {XKB_KEY_k, Input::MOD_CTRL, 0},                     //
        {XKB_KEY_Page_Down, 0, page},                        //
        {XKB_KEY_Page_Down, 0, 2 * page},                    //
        {XKB_KEY_Page_Up, 0, page},                          //
        {XKB_KEY_n, 0, page},                                // without Ctrl: a letter for the box
        {XKB_KEY_n, Input::MOD_CTRL | Input::MOD_ALT, page}, //
    };
    for (const auto& s : steps) {
        headless.backend->pressKey(s.keysym, "", s.modifiers);
        headless.backend->runUntilIdle();
        EXPECT_EQ(ui->selectedIndex(), s.expected) << "after keysym " << std::hex << s.keysym;
        EXPECT_EQ(activeRows(), std::vector<size_t>{s.expected});
    }
    for (int i = 0; i < 20; ++i)
        key(XKB_KEY_Page_Down);
    EXPECT_EQ(ui->selectedIndex(), last) << "bottom: stays";
    headless.backend->pressKey(XKB_KEY_n, "", Input::MOD_CTRL);
    key(XKB_KEY_Tab);
    EXPECT_EQ(ui->selectedIndex(), last);
    // The selected row is entirely in view after a page move.
    const double pitch = ui->rows()[0]->root()->size().y + 2;
    const double top = static_cast<double>(last) * pitch - ui->scrollArea()->getCurrentScroll().y;
    EXPECT_GE(top, 0.0);
    EXPECT_LE(top + ui->rows()[0]->root()->size().y, ui->scrollArea()->size().y);
    EXPECT_EQ(ui->searchBox()->currentText(), "");

    show(0);
    key(XKB_KEY_Page_Down);
    key(XKB_KEY_Tab);
    EXPECT_EQ(ui->selectedIndex(), 0U) << "an empty list keeps the selection at 0";
}

TEST_F(CUITest, EnterRunsTheSelectedResultAndClosesEscapeOnlyCloses) {
    show(3);
    key(XKB_KEY_Down);
    key(XKB_KEY_Return);
    EXPECT_EQ(journal, std::vector<std::string>{"run item1"});
    EXPECT_FALSE(ui->windowOpen());
    EXPECT_FALSE(ui->window()->isOpen());

    // Enter on a hidden window and Escape on a hidden window do nothing.
    key(XKB_KEY_Return);
    key(XKB_KEY_Escape);
    EXPECT_EQ(journal.size(), 1U);
    EXPECT_FALSE(ui->windowOpen());

    ui->setWindowOpen(true);
    show(2);
    key(XKB_KEY_KP_Enter);
    EXPECT_EQ(journal.back(), "run item0");

    ui->setWindowOpen(true);
    show(2);
    key(XKB_KEY_Escape);
    EXPECT_EQ(journal.size(), 2U);
    EXPECT_FALSE(ui->windowOpen());
}

TEST_F(CUITest, EnterOnAnEmptyListKeepsTheWindowOpen) {
    show(0);
    key(XKB_KEY_Down);
    EXPECT_EQ(ui->selectedIndex(), 0U);
    key(XKB_KEY_Return);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(ui->windowOpen());
}

// Enter before the results of the text just typed arrive must run the first entry of the new
// list, never the selection of the superseded one.
TEST_F(CUITest, EnterBeforeResultsArriveRunsTheFirstNewResult) {
    show(3);
    key(XKB_KEY_Down);
    headless.backend->typeText("x");
    headless.backend->runUntilIdle();
    ASSERT_TRUE(ui->queryPending());

    key(XKB_KEY_Return);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(ui->activateWhenReady());
    EXPECT_TRUE(ui->windowOpen());

    // What the query processor's publish step does.
    if (ui->updateResults(makeResults(2, &journal, "new")))
        ui->activateSelected();
    EXPECT_EQ(journal, std::vector<std::string>{"run new0"});
    EXPECT_FALSE(ui->windowOpen());
}

TEST_F(CUITest, DeferredEnterIsDroppedByAnEmptyListOrFurtherTyping) {
    headless.backend->typeText("x");
    headless.backend->runUntilIdle();
    key(XKB_KEY_Return);
    EXPECT_FALSE(ui->updateResults({})); // nothing to run: the window stays open
    EXPECT_TRUE(ui->windowOpen());
    EXPECT_FALSE(ui->activateWhenReady());

    headless.backend->typeText("y");
    headless.backend->runUntilIdle();
    key(XKB_KEY_Return);
    headless.backend->typeText("z"); // typing again cancels the waiting Enter
    headless.backend->runUntilIdle();
    EXPECT_FALSE(ui->activateWhenReady());
    EXPECT_FALSE(ui->updateResults(makeResults(2, &journal)));
    EXPECT_TRUE(journal.empty());

    // Closing clears a waiting Enter as well.
    headless.backend->typeText("w");
    headless.backend->runUntilIdle();
    key(XKB_KEY_Return);
    key(XKB_KEY_Escape);
    EXPECT_FALSE(ui->activateWhenReady());
    EXPECT_FALSE(ui->queryPending());
}

TEST_F(CUITest, EveryEditAndRequeryMarksAQueryPending) {
    show(1);
    headless.backend->typeText("a");
    headless.backend->runUntilIdle();
    EXPECT_TRUE(ui->queryPending());
    show(1);
    headless.backend->pressKey(XKB_KEY_BackSpace);
    headless.backend->runUntilIdle();
    EXPECT_EQ(ui->searchBox()->currentText(), "");
    EXPECT_TRUE(ui->queryPending()); // deleting the last character queries the empty text
    show(1);
    ui->requeryCurrentText();
    EXPECT_TRUE(ui->queryPending());
}

// Moving below the viewport brings the row's bottom edge to the viewport's bottom; moving back
// up scrolls only once the row's top edge leaves the viewport.
TEST_F(CUITest, SelectionStaysInViewScrollingOnlyAsFarAsNeeded) {
    show(CUI::ROW_COUNT);
    headless.backend->render();
    const double pitch = ui->rows()[0]->root()->size().y + 2.0;
    const double viewport = ui->scrollArea()->size().y;
    ASSERT_GT(viewport, 2 * pitch);
    const size_t visible = static_cast<size_t>(viewport / pitch);

    for (size_t i = 0; i < visible - 1; ++i)
        key(XKB_KEY_Down);
    EXPECT_DOUBLE_EQ(ui->scrollArea()->getCurrentScroll().y, 0.0) << "a visible row causes no scrolling";

    for (size_t i = 0; i < 10; ++i)
        key(XKB_KEY_Down);
    const uint64_t sel = ui->selectedIndex();
    EXPECT_NEAR(ui->scrollArea()->getCurrentScroll().y, (sel + 1) * pitch - viewport, 0.01);
    const double bottomAligned = ui->scrollArea()->getCurrentScroll().y;

    key(XKB_KEY_Up); // still visible: no scrolling
    EXPECT_DOUBLE_EQ(ui->scrollArea()->getCurrentScroll().y, bottomAligned);

    for (size_t i = 0; i < visible + 2; ++i)
        key(XKB_KEY_Up);
    EXPECT_NEAR(ui->scrollArea()->getCurrentScroll().y, ui->selectedIndex() * pitch, 0.01)
        << "top edge meets the viewport's top";

    show(3);
    EXPECT_DOUBLE_EQ(ui->scrollArea()->getCurrentScroll().y, 0.0) << "a new list starts at the top";
}

TEST_F(CUITest, ClickActivatesTheRowUnderThePointerHoverAndWheelDoNotSelect) {
    show(5);
    headless.backend->render();
    const auto& row3 = ui->rows()[3]->root();
    const auto centre = row3->position() + row3->size() * 0.5;

    headless.backend->injectPointerMotion(centre);
    headless.backend->runUntilIdle();
    EXPECT_EQ(ui->selectedIndex(), 0U) << "hovering leaves the selection";

    headless.backend->injectAxis(0, 30);
    headless.backend->runUntilIdle();
    EXPECT_EQ(ui->selectedIndex(), 0U);

    const auto& row2 = ui->rows()[2]->root();
    headless.backend->injectPointerMotion(row2->position() + row2->size() * 0.5);
    headless.backend->injectPointerButton(BTN_LEFT, true);
    headless.backend->injectPointerButton(BTN_LEFT, false);
    headless.backend->runUntilIdle();
    EXPECT_EQ(journal, std::vector<std::string>{"run item2"});
    EXPECT_FALSE(ui->windowOpen());
}

TEST_F(CUITest, WheelScrollsALongList) {
    show(CUI::ROW_COUNT);
    headless.backend->render();
    const auto& area = ui->scrollArea();
    headless.backend->injectPointerMotion(area->position() + area->size() * 0.5);
    headless.backend->injectAxis(0, 120);
    headless.backend->runUntilIdle();
    EXPECT_GT(area->getCurrentScroll().y, 0.0);
    EXPECT_EQ(ui->selectedIndex(), 0U);
}

TEST(CUIWindowSettingsTest, GrabFocusPicksKeyboardInteractivity) {
    struct SCase {
        const char* conf;
        uint32_t kbInteractive;
    };
    const SCase cases[] = {{"", 1}, {"general:grab_focus = 0", 2}, {"general:grab_focus = 7", 1}};
    for (const auto& c : cases) {
        CTempConfig config(c.conf);
        // A backend that records the window settings it is asked for.
        class CRecordingBackend : public CHeadlessBackend {
        public:
            CRecordingBackend() : CHeadlessBackend(SHeadlessOptions{}) {}
            Zudorozid::Memory::CSharedPointer<IWindow> makeWindow(const CWindowBuilder::SData& data) override {
                seen = data;
                return CHeadlessBackend::makeWindow(data);
            }
            CWindowBuilder::SData seen;
        };
        auto backend = makeShared<CRecordingBackend>();
        IBackend::setCreateOverride(backend);
        {
            CUI ui(false);
            EXPECT_EQ(backend->seen.kbInteractive, c.kbInteractive) << c.conf;
            EXPECT_EQ(backend->seen.layer, 3U);
            EXPECT_EQ(backend->seen.anchor, 15U);
            EXPECT_EQ(backend->seen.exclusiveZone, -1);
            EXPECT_EQ(backend->seen.appClass, "tessaly");
            EXPECT_EQ(backend->seen.preferredSize, (Zudorozid::Math::Vector2D{400, 260}));
        }
        IBackend::setCreateOverride(nullptr);
    }
}

TEST(CUIWindowSettingsTest, NoBackendLeavesTheWindowNotReady) {
    // No compositor at all: the real backend cannot connect.
    CTempConfig config;
    const TestSupport::CScopedEnvironment env("WAYLAND_DISPLAY", "tessaly-test-no-such-display");
    CUI ui(true);
    EXPECT_FALSE(ui.ready());
}
