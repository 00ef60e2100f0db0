#include <gtest/gtest.h>

#include "ui/CResultButton.hpp"
#include "ui/UITestSupport.hpp"

using namespace Vazarovizid;
using Zudorozid::Memory::CSharedPointer;

namespace {

class CResultButtonTest : public testing::Test {
protected:
    // The row layout's children as a short string: I icon, S spacer, L label.
    static std::string layoutOf(const CResultButton& row) {
        std::string out;
        for (const auto& c : row.rowLayout()->children())
            out += c == row.iconImage() ? "I" : c == row.iconSpacer() ? "S" : c == row.labelText() ? "L" : "?";
        return out;
    }

    CSharedPointer<CFakeIconBackend> backend = Zudorozid::Memory::makeShared<CFakeIconBackend>();
};

} // namespace

TEST_F(CResultButtonTest, IconSlotFollowsTheFinderNotTheIconName) {
    struct SStep {
        const char* label;
        std::string icon;
        bool hasIcon;
        const char* layout;
        std::string shownIcon;
        int lookups;
    };
    const std::string found = "found-firefox";
    const std::string missing = "tessaly-test-no-such-icon";
    const SStep steps[] = {
        // A finder with icons reserves the slot even for an entry that names none.
        {"a", "", true, "SL", "", 0},
        {"b", found, true, "IL", found, 1},
        {"c", missing, true, "SL", missing, 2},
        // Without an icon column the marker is remembered and nothing is looked up.
        {"d", "name-ignored", false, "L", CResultButton::NO_ICON_MARKER, 2},
        {"e", found, true, "IL", found, 3},
        // Same name as shown: nothing is looked up or re-laid out.
        {"f", found, true, "IL", found, 3},
        // A finder without icons never reserves the slot, whatever name it passes.
        {"g", found, false, "L", CResultButton::NO_ICON_MARKER, 3},
        {"h", "", true, "SL", "", 3},
    };
    CResultButton row(backend);
    EXPECT_EQ(layoutOf(row), "L");
    for (const auto& s : steps) {
        row.setResult(s.label, s.icon, std::nullopt, s.hasIcon);
        EXPECT_EQ(layoutOf(row), s.layout) << "label " << s.label;
        EXPECT_EQ(row.shownIcon(), s.shownIcon) << "label " << s.label;
        EXPECT_EQ(row.labelText()->data().text, s.label);
        EXPECT_EQ(backend->icons->lookups, s.lookups) << "label " << s.label;
        if (std::string(s.layout) == "IL") {
            EXPECT_EQ(row.iconImage()->data().icon->name(), found);
        }
    }
    // The spacer keeps the label at the same indentation as an icon does.
    EXPECT_EQ(row.iconSpacer()->requestedSize(), row.iconImage()->requestedSize());
}

TEST_F(CResultButtonTest, LabelAndFontChangeOnlyWithTheLabel) {
    CResultButton row(backend);
    const std::string defaultFamily = backend->getPalette()->m_defaultFontFamily;

    row.setResult("DejaVu Serif Bold", "", std::string("DejaVu Serif Bold"), false);
    EXPECT_EQ(row.labelText()->data().fontFamily, "DejaVu Serif Bold");

    // Same label, other family: the old family stays (the text is not rebuilt).
    row.setResult("DejaVu Serif Bold", "", std::string("Other"), false);
    EXPECT_EQ(row.labelText()->data().fontFamily, "DejaVu Serif Bold");

    row.setResult("firefox", "", std::nullopt, false);
    EXPECT_EQ(row.labelText()->data().fontFamily, defaultFamily);
    EXPECT_EQ(row.shownLabel(), "firefox");
}

TEST_F(CResultButtonTest, HighlightIsATranslucentTintOfTheAccent) {
    CResultButton row(backend);
    const auto accent = backend->getPalette()->color(6).darken(0.3F);
    EXPECT_DOUBLE_EQ(row.root()->data().color().a, 0.0);

    row.setActive(true);
    const auto tint = row.root()->data().color();
    EXPECT_DOUBLE_EQ(tint.a, 0.4);
    EXPECT_DOUBLE_EQ(tint.r, accent.r);
    EXPECT_DOUBLE_EQ(tint.b, accent.b);

    row.setActive(false);
    EXPECT_DOUBLE_EQ(row.root()->data().color().a, 0.0);
    EXPECT_EQ(row.root()->data().rounding, backend->getPalette()->m_itemRounding);
}

TEST_F(CResultButtonTest, RowHeightFollowsAFontSizeChangeOnTheNextFill) {
    CPalette::setCurrent(backend->getPalette());
    const float pt = backend->getPalette()->m_fontSizePt;
    CResultButton row(backend);
    EXPECT_DOUBLE_EQ(row.root()->requestedSize().value().y, 2.0 * pt + 4.0);
    const auto iconSize = row.iconImage()->requestedSize();
    EXPECT_DOUBLE_EQ(iconSize.value().x, static_cast<double>(0.7F * (2.F * pt + 4.F)));

    backend->getPalette()->m_fontSizePt = 14.F;
    EXPECT_DOUBLE_EQ(row.root()->requestedSize().value().y, 2.0 * pt + 4.0) << "not before the next fill";
    row.setResult("x", "", std::nullopt, false);
    EXPECT_DOUBLE_EQ(row.root()->requestedSize().value().y, 32.0);
    EXPECT_EQ(row.fontSize(), 14);
    EXPECT_EQ(row.iconImage()->requestedSize(), iconSize) << "the icon keeps its first size";
    backend->getPalette()->m_fontSizePt = pt;
}

// Marks follow the query while the label stays: typing on re-marks the same row, keeping its
// font; text that was not valid UTF-8 is shown unmarked, its bytes having moved.
TEST_F(CResultButtonTest, MarksChangeWithTheQueryEvenWhenTheLabelStays) {
    CResultButton row(backend);
    row.setResult("Firefox", "", std::string("DejaVu Serif"), false, {{0, 1}});
    EXPECT_EQ(row.labelText()->data().bold, (std::vector<STextRange>{{0, 1}}));
    row.setResult("Firefox", "", std::string("Other"), false, {{0, 4}});
    EXPECT_EQ(row.labelText()->data().bold, (std::vector<STextRange>{{0, 4}}));
    EXPECT_EQ(row.labelText()->data().fontFamily, "DejaVu Serif");
    row.setResult("Firefox", "", std::nullopt, false);
    EXPECT_TRUE(row.labelText()->data().bold.empty());

    row.setResult("caf\xE9 x", "", std::nullopt, false, {{0, 3}});
    EXPECT_TRUE(row.labelText()->data().bold.empty());
}

// Labels are shaped whole, and one option of "a" and 200,000 combining marks held the loop for
// a minute and a half: a row lays out at most 256 characters or 1 KiB of its label, then an
// ellipsis, and marks past the cut are dropped.
TEST_F(CResultButtonTest, ARowLaysOutOnlyTheStartOfALongLabel) {
    std::string marks = "a";
    for (int i = 0; i < 200000; ++i)
        marks += "\u0301";
    std::string wide;
    for (int i = 0; i < 300; ++i)
        wide += "\u00e9"; // two bytes each: 256 characters fit in 1 KiB
    const struct {
        const char* what;
        std::string label;
        std::string shown;
    } cases[] = {
        {"a short label", "Firefox", "Firefox"},
        {"exactly 256 characters", std::string(256, 'x'), std::string(256, 'x')},
        {"257 characters", std::string(257, 'x'), std::string(256, 'x') + "\u2026"},
        {"256 two-byte characters", wide, wide.substr(0, 512) + "\u2026"},
        {"more than 1 KiB of ASCII", std::string(2000, 'y') + "z", std::string(256, 'y') + "\u2026"},
        {"one character of 200,000 marks", marks, marks.substr(0, 1023) + "\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CResultButton row(backend);
        row.setResult(c.label, "", std::nullopt, false, {{0, 1}, {250, 300}, {600, 700}});
        EXPECT_EQ(row.labelText()->data().text, c.shown);
        EXPECT_EQ(row.shownLabel(), c.label);
    }
    CResultButton row(backend);
    row.setResult(std::string(300, 'x'), "", std::nullopt, false, {{0, 1}, {250, 300}, {600, 700}});
    EXPECT_EQ(row.labelText()->data().bold, (std::vector<STextRange>{{0, 1}, {250, 256}}));
}
