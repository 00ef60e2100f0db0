/*
 * Drives the desktop finder over scratch desktop files and checks what it lists, how uses change
 * the order, and what really reaches a program when an entry is run. A test writes its desktop
 * files into the temporary tree before building the finder over them, and loads any settings it
 * needs before the launch they affect. Launches start real child processes: a recorder script
 * stands in for the application or terminal and leaves its arguments in a file, which the test
 * waits for and compares. Use counts live in a cache file in the same tree, so they carry over
 * between finders within one test.
 */
#include <algorithm>
#include <sys/stat.h>

#include "finders/DesktopTestSupport.hpp"
#include "finders/TerminalChoice.hpp"
#include "platform/util/CProcess.hpp"
#include "platform/util/StringUtils.hpp"

using namespace DesktopTest;

class DesktopSearch : public CDesktopFixture {};

TEST_F(DesktopSearch, EmptyTextListsByUseCountKeepingCachingOrder) {
    // Sixty entries exceed the 50 rows an empty query returns, so the cut is visible and there are
    // entries beyond it to promote.
    for (int i = 0; i < 60; ++i)
        tree.write(fmt::format("user/applications/app{:02}.desktop", i),
                   desktopFile(fmt::format("App {:02}", i), "true"));
    const auto finder = makeFinder();
    const auto list = finder->entries();
    ASSERT_EQ(list->size(), 60u);

    // The order is read from the finder and not assumed to follow the names, so the test does not
    // depend on how the files were scanned.
    std::vector<std::string> cachingOrder;
    for (const auto& e : *list)
        cachingOrder.push_back(asEntry(e).name());

    const auto before = finder->getResultsForQuery("");
    ASSERT_EQ(before.size(), 50u);
    EXPECT_EQ(labels(before), std::vector<std::string>(cachingOrder.begin(), cachingOrder.begin() + 50));

    (*list)[54]->run();
    Zudorozid::OS::CProcess::reapChildren();

    // Index 54 lay outside the first 50. One use lifts it to the front, the unused entries keep
    // their caching order behind it, and 1 + 49 rows fill the limit again, so the entry at index
    // 49 drops out.
    std::vector<std::string> expected{cachingOrder[54]};
    expected.insert(expected.end(), cachingOrder.begin(), cachingOrder.begin() + 49);
    EXPECT_EQ(labels(finder->getResultsForQuery("")), expected);
}

TEST_F(DesktopSearch, ResultsCarryTheEntryAndItsIcon) {
    tree.write("user/applications/fox.desktop", desktopFile("Firefox", "fox", "Icon=fox-icon\nGenericName=Browser\n"));
    tree.write("user/applications/term.desktop", desktopFile("Terminal", "term", "Keywords=shell;console;\n"));
    const auto finder = makeFinder();

    // Both entries come back although nothing in the Terminal file matches "fire": here the query
    // ranks the entries and does not filter them out.
    const auto results = finder->getResultsForQuery("fire");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].label, "Firefox");
    EXPECT_EQ(results[0].icon, "fox-icon");
    EXPECT_TRUE(results[0].hasIcon);
    EXPECT_FALSE(results[0].fontFamily.has_value());
    EXPECT_EQ(results[0].result->value(), "Firefox");
    // The result is the cached entry itself, not a copy.
    const auto list = finder->entries();
    EXPECT_TRUE(std::ranges::any_of(*list, [&](const auto& e) { return e == results[0].result; }));

    // The word "console" stands in the Keywords line alone, so this passes only if keywords are
    // searched.
    EXPECT_EQ(finder->getResultsForQuery("console").front().label, "Terminal");
    // An entry without an icon still asks for the icon slot.
    EXPECT_TRUE(finder->getResultsForQuery("term").front().hasIcon);

    // The same finder is queried again with no rescan, so the icon setting has to take effect when
    // results are built. The icon name goes blank while hasIcon stays true.
    configure("finders:desktop_icons = 0\n");
    for (const auto& r : finder->getResultsForQuery("")) {
        EXPECT_EQ(r.icon, "") << r.label;
        EXPECT_TRUE(r.hasIcon);
    }
}

TEST_F(DesktopSearch, NoEntriesGiveNoResults) {
    const auto finder = makeFinder();
    EXPECT_TRUE(finder->getResultsForQuery("").empty());
    EXPECT_TRUE(finder->getResultsForQuery("x").empty());
}

TEST_F(DesktopSearch, UsageIsCountedByNameAndKept) {
    // Two file names in two data directories share one Name, so two entries remain but their uses
    // are stored under the same key.
    tree.write("user/applications/one.desktop", desktopFile("Same", "true"));
    tree.write("sys1/applications/two.desktop", desktopFile("Same", "true"));
    const auto finder = makeFinder();
    const auto list = finder->entries();
    ASSERT_EQ(list->size(), 2u);

    (*list)[0]->run();
    Zudorozid::OS::CProcess::reapChildren();
    EXPECT_EQ((*list)[0]->frequency(), 1u);
    EXPECT_EQ((*list)[1]->frequency(), 0u) << "the other entry reads the count again only at the next rescan";

    // The rescan reads the saved counts by name, so the one use of the first entry now shows on
    // both.
    finder->recache();
    for (const auto& e : *finder->entries())
        EXPECT_EQ(e->frequency(), 1u);

    // One run leaves one line holding the Name; the second entry with that name adds none.
    EXPECT_EQ(readFile(tree / "user/tessaly/desktop.cache"), "Same\n");
    // A later instance starts from the saved count.
    EXPECT_EQ(makeFinder()->entries()->front()->frequency(), 1u);
}

// ---- launching ----

class DesktopLaunch : public CDesktopFixture {
protected:
    // A program that records its arguments, one per line, in `out` (written whole, then renamed).
    std::string recorder(const std::string& name) {
        const auto out = tree / (name + ".out");
        // printf repeats its format for each argument, which gives one line per argument. The
        // rename makes the .out file appear complete, which matters because waitForFile reads it
        // as soon as it exists.
        const auto script =
            tree.write(name + ".sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() + ".tmp' && mv '" +
                                         out.string() + ".tmp' '" + out.string() + "'\n");
        // The file is written as plain text, and without the execute bit it could not be started
        // by its path.
        chmod(script.c_str(), 0755);
        return script.string();
    }

    // Launches the only entry and returns the recorded arguments.
    std::optional<std::string> launch(const std::string& recorderName, const std::string& file) {
        // Clears the file of an earlier launch in the same test, so that the new one is the only
        // entry.
        std::filesystem::remove_all(tree / "user/applications");
        tree.write("user/applications/app.desktop", file);
        const auto finder = makeFinder();
        if (finder->entries()->size() != 1)
            return std::nullopt;
        finder->entries()->front()->run();
        // An empty result here means the recorder wrote nothing within the wait limit; callers see
        // it the same way as a wrong entry count.
        auto args = waitForFile(tree / (recorderName + ".out"));
        Zudorozid::OS::CProcess::reapChildren();
        return args;
    }
};

// The command is the prefix, then the terminal if the entry asks for one and one is set, then the
// Exec line. With "R runner --", "term -e" and "htop" the recorder receives runner, --, term, -e,
// htop.
TEST_F(DesktopLaunch, BuildsTheCommandFromPrefixTerminalAndExecLine) {
    struct SCase {
        const char* what;
        std::string prefix, terminal;
        bool runInTerminal;
        std::string exec;
        // The recorder's own path is absent, since "$@" leaves out the program name. `R` therefore
        // has to be the first word of whichever part comes first in the command.
        std::string expectedArgs;
    };
    // `R` stands for the recorder's path.
    const std::vector<SCase> cases = {
        {"a field code is removed", "", "", false, "R firefox %u", "firefox\n"},
        {"prefix and terminal", "R runner --", "term -e", true, "htop", "runner\n--\nterm\n-e\nhtop\n"},
        {"the terminal only for terminal applications", "R runner --", "term -e", false, "htop", "runner\n--\nhtop\n"},
        {"no terminal setting, no terminal part", "R runner --", "", true, "htop", "runner\n--\nhtop\n"},
        {"the terminal alone", "", "R term -e", true, "htop %F", "term\n-e\nhtop\n"},
        {"codes in the prefix are removed as well", "R %U pre", "", false, "app %f %i", "pre\napp\n"},
        {"%% is not reduced; unknown codes stay", "", "", false, "R 100%%U %v", "100%\n%v\n"},
        {"quoting is left to the shell", "", "", false, "R 'a b' \"c %k d\" e\\ f", "a b\nc  d\ne f\n"},
    };

    // Each case gets its own recorder name, so output left by an earlier case cannot satisfy the
    // wait of a later one.
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = fmt::format("rec{}", n++);
        const std::string rec = recorder(name);
        const auto withRecorder = [&](std::string text) {
            Zudorozid::String::replaceInString(text, "R ", rec + " ");
            return text;
        };
        configure("finders:desktop_launch_prefix = " + withRecorder(c.prefix) +
                  "\nfinders:desktop_terminal = " + withRecorder(c.terminal) + "\n");
        const auto args = launch(
            name, desktopFile("App", withRecorder(c.exec),
                              std::string("Terminal=") + (c.runInTerminal ? "true" : "false") + "\nComment=c\n"));
        ASSERT_TRUE(args.has_value()) << c.what;
        EXPECT_EQ(*args, c.expectedArgs) << c.what;
    }
}

TEST_F(DesktopLaunch, LogsTheCommandWithCodesAndCountsTheUseFirst) {
    const std::string rec = recorder("rec");
    // The capture also switches verbose logging on and quiet off until it stops, as the test looks
    // for a TRACE line.
    CStdoutCapture capture(tree / "log");
    const auto args = launch("rec", desktopFile("App", rec + " file %u"));
    // Stopping before the assertions puts standard output back, so their failure messages do not
    // end up in the log file.
    const std::string log = capture.stop();
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, "file\n");
    // The log keeps the Exec line as written, with %u, while the program itself received just
    // "file".
    EXPECT_NE(log.find("[TRACE] Running " + rec + " file %u\n"), std::string::npos) << log;
    EXPECT_EQ(readFile(tree / "user/tessaly/desktop.cache"), "App\n");
}

TEST_F(DesktopLaunch, AFailedStartStillCounts) {
    // The redirection works because these rules hand the line to a shell. That shell starts
    // normally and fails to find the program, so the run is counted.
    tree.write("user/applications/app.desktop", desktopFile("Broken", "/nonexistent/program 2>/dev/null"));
    const auto finder = makeFinder();
    finder->entries()->front()->run();
    Zudorozid::OS::CProcess::reapChildren();
    EXPECT_EQ(finder->entries()->front()->frequency(), 1u);
}

TEST(DesktopFieldCodes, AreRemovedInTheirFixedOrder) {
    // The codes vanish but the blanks on both sides stay, hence two blanks between a and b.
    EXPECT_EQ(CDesktopEntry::removeFieldCodes("a %U%f%F%u%i%c%k%d%D%N%n b"), "a  b");
    // "%%U" loses "%U"; "%%%U" too, leaving "%%".
    EXPECT_EQ(CDesktopEntry::removeFieldCodes("100%%U x%%%U"), "100% x%%");
    // Removing one code may form another that was already passed over.
    EXPECT_EQ(CDesktopEntry::removeFieldCodes("%%fU"), "%U");
    // An unknown code, a doubled percent sign and a lone one at the end all pass through
    // unchanged.
    EXPECT_EQ(CDesktopEntry::removeFieldCodes("%v %% %"), "%v %% %");
}

// ---- the freedesktop rules: launching without a shell ----

// Nothing in an Exec line, a setting or a file name is read by a shell: command substitution,
// separators and backticks arrive verbatim; the prefix and the terminal are split into words
// by shell rules; %k is the file's path, spaces and quote included.
TEST_F(DesktopLaunch, FreedesktopEntriesStartAsArgumentVectorsWithoutAShell) {
    const std::string rec = recorder("rec");
    // This file would come into being if a shell carried out either touch command in the Exec
    // line.
    const std::string marker = (tree / "substituted").string();
    configure("finders:desktop_entry_rules = freedesktop\nfinders:desktop_launch_prefix = " + rec +
              " --pre 'two words'\nfinders:desktop_terminal = term -e\n");
    std::filesystem::remove_all(tree / "user/applications");
    // The quoted part is "\\$(x)" in the file. Decoding the escapes leaves "\$(x)", and the Exec
    // quoting then turns \$ into $, so the argument is $(x). The blanks and the quote in the file
    // name check that %k stays one argument.
    const auto file = tree.write(
        "user/applications/it's a file.desktop",
        desktopFile("App", "app $(touch " + marker + ") ; `touch " + marker + "` \"\\\\$(x)\" %k", "Terminal=true\n"));
    const auto finder = makeFinder();
    ASSERT_EQ(finder->entries()->size(), 1u);
    finder->entries()->front()->run();
    const auto args = waitForFile(tree / "rec.out");
    Zudorozid::OS::CProcess::reapChildren();
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, "--pre\ntwo words\nterm\n-e\napp\n$(touch\n" + marker + ")\n;\n`touch\n" + marker + "`\n$(x)\n" +
                         file.string() + "\n");
    // A shell would have run the substitution before starting the recorder, so once the recorder's
    // output exists this check cannot come too early.
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(finder->entries()->front()->frequency(), 1u);
}

// ---- terminal applications ----

class DesktopTerminal : public DesktopLaunch {
protected:
    // A PATH holding only the named programs (each a recorder writing <name>.out).
    void installOnly(const std::vector<std::string>& programs) {
        const auto bin = tree.mkdir("bin");
        // The output path is written into the script's text, so the copy in bin still reports to
        // <name>.out at the top of the tree.
        for (const auto& p : programs)
            std::filesystem::copy_file(recorder(p), bin / p, std::filesystem::copy_options::overwrite_existing);
        // PATH is replaced and not extended, so terminals installed on the machine running the
        // tests cannot be picked.
        env.set("PATH", bin.string());
    }
    std::string bin(const std::string& program) { return (tree / "bin" / program).string(); }
};

// auto: $TERMINAL when installed, else xdg-terminal-exec, else the first installed known
// terminal with its own "run this command" argument; none: nothing.
TEST_F(DesktopTerminal, AutoPicksTheFirstInstalledTerminal) {
    using Words = std::optional<std::vector<std::string>>;
    struct SCase {
        const char* what;
        std::vector<std::string> installed;
        // A null pointer stands for an unset variable; the "known order" row shows that an empty
        // one is passed over too.
        const char* terminalVariable;
        Words expected;
    };
    const std::vector<SCase> cases = {
        {"$TERMINAL first", {"myterm", "xdg-terminal-exec", "foot"}, "myterm --x", Words({"myterm", "--x", "-e"})},
        {"$TERMINAL not installed", {"foot", "xterm"}, "myterm", Words({"foot"})},
        {"$TERMINAL unset", {"xdg-terminal-exec", "foot"}, nullptr, Words({"xdg-terminal-exec"})},
        {"known order", {"xterm", "kitty", "wezterm"}, "", Words({"kitty"})},
        {"wezterm", {"wezterm", "konsole"}, nullptr, Words({"wezterm", "start", "--"})},
        {"gnome-terminal", {"gnome-terminal"}, nullptr, Words({"gnome-terminal", "--"})},
        {"alacritty", {"alacritty", "xterm"}, nullptr, Words({"alacritty", "-e"})},
        {"nothing installed", {}, "myterm", std::nullopt},
    };
    for (const auto& c : cases) {
        // installOnly adds programs but deletes none, so those of the previous case must go first.
        std::filesystem::remove_all(tree / "bin");
        installOnly(c.installed);
        EXPECT_EQ(TerminalChoice::findTerminal(c.terminalVariable, getenv("PATH")), c.expected) << c.what;
    }
}

// Launching with auto: the terminal found runs the command; with none installed the
// application is neither started nor counted, and a WARN says why.
TEST_F(DesktopTerminal, AutoRunsTheCommandInTheTerminalFoundOrNotAtAll) {
    installOnly({"myterm"});
    env.set("PATH", bin("") + ":/usr/bin:/bin"); // the recorder needs its tools
    // $TERMINAL is tried first, so a terminal found in /usr/bin does not change the outcome.
    env.set("TERMINAL", "myterm");
    configure("finders:desktop_terminal = auto\n");
    auto args = launch("myterm", desktopFile("Top", "htop -d 10", "Terminal=true\n"));
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, "-e\nhtop\n-d\n10\n");

    configure("finders:desktop_terminal = auto\nfinders:desktop_entry_rules = freedesktop\n");
    // Both launches use the same recorder, and the old output would end the second wait at once
    // with the first run's arguments.
    std::filesystem::remove(tree / "myterm.out");
    args = launch("myterm", desktopFile("Top", "htop \"-d 10\"", "Terminal=true\n"));
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, "-e\nhtop\n-d 10\n");

    // myterm is still in bin, but with TERMINAL unset nothing names it and it is not a known
    // terminal. PATH is also cut back to bin alone.
    installOnly({});
    env.unset("TERMINAL");
    CStdoutCapture capture(tree / "log");
    tree.write("user/applications/app.desktop", desktopFile("Top", "htop", "Terminal=true\n"));
    // The two launches above were counted under the same name, so without this the count could not
    // start at 0.
    std::filesystem::remove(tree / "user/tessaly/desktop.cache");
    const auto finder = makeFinder();
    const size_t children = Zudorozid::OS::CProcess::pendingChildren();
    finder->entries()->front()->run();
    EXPECT_NE(capture.stop().find("[WARN] desktop: Top needs a terminal and none is installed"), std::string::npos);
    EXPECT_EQ(finder->entries()->front()->frequency(), 0u);
    EXPECT_LE(Zudorozid::OS::CProcess::pendingChildren(), children) << "nothing was started";
}

// With the default (empty) setting a terminal application still starts bare, as before, and
// one WARN per application says what to set.
TEST_F(DesktopTerminal, TheDefaultWarnsOncePerApplication) {
    CStdoutCapture capture(tree / "log");
    tree.write("user/applications/a.desktop", desktopFile("Needs One", recorder("ra") + " a", "Terminal=true\n"));
    tree.write("user/applications/b.desktop", desktopFile("Plain", recorder("rb") + " b"));
    const auto finder = makeFinder();
    // The second round is the one that would repeat the warning.
    for (int i = 0; i < 2; ++i) {
        for (const auto& e : *finder->entries())
            e->run();
        EXPECT_EQ(waitForFile(tree / "ra.out"), "a\n");
        EXPECT_EQ(waitForFile(tree / "rb.out"), "b\n");
        // Removing the outputs makes the next round wait for files its own children write.
        std::filesystem::remove(tree / "ra.out");
        std::filesystem::remove(tree / "rb.out");
        Zudorozid::OS::CProcess::reapChildren();
    }
    const std::string log = capture.stop();
    const std::string warning = "[WARN] desktop: Needs One needs a terminal: set finders:desktop_terminal\n";
    const size_t at = log.find(warning);
    ASSERT_NE(at, std::string::npos) << log;
    // Searching on from just past the first hit shows that the warning was logged once over both
    // rounds.
    EXPECT_EQ(log.find(warning, at + 1), std::string::npos);
    EXPECT_EQ(log.find("Plain needs a terminal"), std::string::npos);
}
