// The two ways of reading desktop files (finders:desktop_entry_rules) over one fixture tree
// holding a case of every rule, and the freedesktop rules' Exec line splitting.
#include <algorithm>

#include "finders/DesktopTestSupport.hpp"
#include "finders/FreedesktopEntry.hpp"

using namespace DesktopTest;

namespace {

const fs::path FIXTURE = fs::path(TESSALY_SOURCE_DIR) / "tests/fixtures/desktop/rules";

using Names = std::vector<std::string>;

class DesktopRules : public CDesktopFixture {
protected:
    // The fixture as the only data directory, seen from this desktop in this language.
    Names listed(const std::string& rules, const std::string& desktops, const std::string& lang) {
        env.set("XDG_DATA_DIRS", FIXTURE.string());
        env.set("XDG_CURRENT_DESKTOP", desktops);
        env.set("LANG", lang);
        env.unset("LC_ALL");
        env.unset("LC_MESSAGES");
        configure("finders:desktop_entry_rules = " + rules + "\n");
        finder = makeFinder();
        Names names = entryNames(*finder);
        std::sort(names.begin(), names.end());
        return names;
    }
    const CDesktopEntry& entryNamed(const std::string& name) const {
        for (const auto& e : *finder->entries())
            if (asEntry(e).name() == name)
                return asEntry(e);
        throw std::runtime_error("no entry " + name);
    }

    Zudorozid::Memory::CUniquePointer<CDesktopFinder> finder;
};

Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The simple rules read the fixture exactly as they always have: only NoDisplay=true hides,
// the first Name line of the file wins whatever its group, escapes stay as written, and the
// desktop and the language change nothing.
TEST_F(DesktopRules, SimpleRulesListTheFixtureAsBefore) {
    const Names expected =
        sorted({"Plain", "Hidden Thing", "Displayed", "TryExec Found", "TryExec Missing", "TryExec Absolute",
                "TryExec Absolute Missing", "Only GNOME", "Not In Sway", "Files", "Order", "Browser", "Quote\\sTest",
                "A Link", "Broken", "Action Name", "Spaced", "Unclosed"});
    EXPECT_EQ(listed("simple", "sway", "de_DE.UTF-8"), expected);
    EXPECT_EQ(listed("simple", "GNOME", "sr_RS@latin"), expected);
    EXPECT_EQ(listed("unknown-value", "sway", "C"), expected) << "an unknown value reads as simple";
    EXPECT_FALSE(entryNamed("Plain").startsWithoutShell());
}

// The freedesktop rules list what the desktop shows: hidden, undisplayed, uninstalled,
// other desktops' and non-application entries go, as do files GLib rejects and Exec lines
// that do not split; names come in the user's language; every action is a row of its own.
TEST_F(DesktopRules, FreedesktopRulesListWhatTheDesktopShows) {
    const Names always = {
        "Plain",  "Displayed", "TryExec Found",          "TryExec Absolute", "Quote Test",
        "Spaced", "Main Name", "Main Name: Action Name", "Browser",          "Browser: Private Window"};
    auto with = [&](Names extra) {
        extra.insert(extra.end(), always.begin(), always.end());
        return sorted(extra);
    };
    struct SCase {
        const char* desktops;
        const char* lang;
        Names expected;
    };
    const SCase cases[] = {
        {"sway", "de_DE.UTF-8", with({"Dateien", "Land", "Browser: Neues Fenster"})},
        {"sway:GNOME", "de_DE.UTF-8", with({"Dateien", "Land", "Browser: Neues Fenster", "Only GNOME"})},
        {"GNOME", "sr_RS@latin", with({"Datoteke", "Country", "Browser: New Window", "Only GNOME", "Not In Sway"})},
        {"", "C", with({"Files", "Order", "Browser: New Window", "Not In Sway"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listed("freedesktop", c.desktops, c.lang), c.expected) << c.desktops << " " << c.lang;
    EXPECT_TRUE(entryNamed("Plain").startsWithoutShell());
}

// Localised names are searched together with the untranslated ones and their keywords; an
// action row is found by its own name and ranks with its application.
TEST_F(DesktopRules, LocalisedAndUntranslatedNamesAreSearchedTogether) {
    listed("freedesktop", "sway", "de_DE.UTF-8");
    for (const char* query : {"dateien", "files", "ordner", "folder", "dateiverwaltung", "file manager"})
        EXPECT_EQ(labels(finder->getResultsForQuery(query)).front(), "Dateien") << query;
    EXPECT_EQ(labels(finder->getResultsForQuery("neues fenster")).front(), "Browser: Neues Fenster");
    EXPECT_EQ(labels(finder->getResultsForQuery("private")).front(), "Browser: Private Window");
    const auto browser = labels(finder->getResultsForQuery("browser"));
    EXPECT_EQ(Names(browser.begin(), browser.begin() + 3),
              (Names{"Browser", "Browser: Neues Fenster", "Browser: Private Window"}));
    EXPECT_EQ(entryNamed("Browser: Private Window").iconName(), "browser-private");
    EXPECT_EQ(entryNamed("Browser: Neues Fenster").iconName(), "browser");
    EXPECT_EQ(entryNamed("Browser: Neues Fenster").exec(), "browser --new-window");
}

// A file GLib rejects is skipped with one TRACE line that names it.
TEST_F(DesktopRules, AFileGLibRejectsIsSkippedWithOneTraceLine) {
    CStdoutCapture capture(tree / "log");
    listed("freedesktop", "sway", "C");
    const std::string log = capture.stop();
    const std::string line = "[TRACE] desktop: skipping entry at " + (FIXTURE / "applications/broken.desktop").string();
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos);
}

// Escapes are decoded first, then the Exec quoting; the field codes are expanded or dropped.
TEST_F(DesktopRules, ExecLinesSplitByQuotingWithFieldCodesExpanded) {
    listed("freedesktop", "sway", "C");
    const auto& entry = entryNamed("Quote Test");
    const std::string path = (FIXTURE / "applications/quotes.desktop").string();
    const auto args = FreedesktopEntry::execArguments(entry.exec(), {entry.iconName(), entry.name(), path});
    ASSERT_TRUE(args.ok());
    EXPECT_EQ(*args, (Names{"tool", "a b", "c\"d", "back\\slash", "$HOME", "'single'", "100%", "--icon", "quote-icon",
                            "Quote Test", path, "--file=", "%"}));

    struct SCase {
        const char* exec;
        std::optional<Names> expected;
    };
    const SCase cases[] = {
        {"app %i", Names{"app"}}, // no icon, no --icon
        {"app  \"\"  x", Names{"app", "", "x"}},
        {"app %", Names{"app", "%"}},
        {"%f app", Names{"app"}},
        {"app \"open", std::nullopt},
        {"%u %F", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = FreedesktopEntry::execArguments(c.exec, {"", "N", "/p"});
        EXPECT_EQ(got.ok(), c.expected.has_value()) << c.exec;
        if (got.ok() && c.expected)
            EXPECT_EQ(*got, *c.expected) << c.exec;
    }
}

// The lookup order of a localised key, the codeset left out.
TEST(DesktopLocaleVariants, FollowTheDesktopEntryOrder) {
    EXPECT_EQ(FreedesktopEntry::localeVariants("sr_RS.UTF-8@latin"), (Names{"sr_RS@latin", "sr_RS", "sr@latin", "sr"}));
    EXPECT_EQ(FreedesktopEntry::localeVariants("de_DE.UTF-8"), (Names{"de_DE", "de"}));
    EXPECT_EQ(FreedesktopEntry::localeVariants("sr@latin"), (Names{"sr@latin", "sr"}));
    EXPECT_TRUE(FreedesktopEntry::localeVariants("C").empty());
    EXPECT_TRUE(FreedesktopEntry::localeVariants("").empty());
}

// A reload that changes the rules, or the language under the freedesktop rules, rescans at
// once; one that changes neither leaves the entries as they are.
TEST_F(DesktopRules, AChangedSettingRescansAfterTheReload) {
    listed("simple", "sway", "de_DE.UTF-8");
    int rescans = 0;
    finder->setRecacheHook([&] { ++rescans; });
    auto reload = [&](const std::string& text) {
        configure(text);
        finder->onConfigurationReloaded();
        const Names names = entryNames(*finder);
        return std::find(names.begin(), names.end(), "Files") != names.end()     ? "Files"
               : std::find(names.begin(), names.end(), "Dateien") != names.end() ? "Dateien"
                                                                                 : "Datoteke";
    };
    EXPECT_STREQ(reload("finders:desktop_entry_rules = simple\nui:window_size = 10 10\n"), "Files");
    EXPECT_EQ(rescans, 0);
    EXPECT_STREQ(reload("finders:desktop_entry_rules = freedesktop\n"), "Dateien");
    EXPECT_EQ(rescans, 1);
    EXPECT_STREQ(reload("finders:desktop_entry_rules = freedesktop\nlocale:override = sr_RS@latin\n"), "Datoteke");
    EXPECT_EQ(rescans, 2);
    EXPECT_STREQ(reload("finders:desktop_entry_rules = freedesktop\nlocale:override = sr_RS@latin\n"), "Datoteke");
    EXPECT_EQ(rescans, 2);
    EXPECT_STREQ(reload(""), "Files");
    EXPECT_EQ(rescans, 3);
}
