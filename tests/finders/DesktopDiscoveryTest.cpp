/*
 * Checks how desktop entries are found and read: which directories the environment yields, how a
 * value is taken from a file's text, how a file gets its id, and what the walk over the
 * directories keeps. The small functions are called directly. The rest write files below a
 * temporary tree, make a finder, call recache() and then look at its entries, its walked
 * directories or its log. Nothing is looked up in a finder before recache() has filled it. Many
 * expected values pin down odd results on purpose, so a change in the reader or in the walk order
 * shows up here.
 */
#include <algorithm>
#include <sys/wait.h>

#include "finders/DesktopScanning.hpp"
#include "finders/DesktopTestSupport.hpp"

using namespace DesktopTest;

// ---- directory list ----

struct SDirsCase {
    const char* what;
    // An empty optional means the variable is unset, which is not the same as set to an empty
    // string.
    std::optional<std::string> home, dataHome, dataDirs;
    std::vector<std::string> expected;
};

// The user's directory comes first, then the data directories in the order listed. This order
// decides which of two files with the same id is kept.
TEST(DesktopDirs, FollowTheEnvironmentInPriorityOrder) {
    // "applications" is added to each part with a separator only where one is needed: "/opt/a/"
    // gives "/opt/a/applications", and an empty part gives the relative path "applications". With
    // neither HOME nor XDG_DATA_HOME the first path is wholly empty.
    const std::vector<SDirsCase> cases = {
        {"HOME only",
         "/home/u",
         std::nullopt,
         std::nullopt,
         {"/home/u/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
        {"XDG_DATA_HOME beats HOME",
         "/home/u",
         "/data",
         std::nullopt,
         {"/data/applications", "/usr/local/share/applications", "/usr/share/applications"}},
        {"XDG_DATA_DIRS replaces the defaults",
         "/home/u",
         std::nullopt,
         "/opt/a:/opt/b",
         {"/home/u/.local/share/applications", "/opt/a/applications", "/opt/b/applications"}},
        {"trailing separators are not doubled",
         "/home/u/",
         "/data/",
         "/opt/a/",
         {"/data/applications", "/opt/a/applications"}},
        {"nothing set gives an empty first path",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {"", "/usr/local/share/applications", "/usr/share/applications"}},
        {"set but empty still counts as set", "/home/u", "", "", {"applications", "applications"}},
        {"empty parts are kept as relative directories",
         std::nullopt,
         std::nullopt,
         "/opt/a::/opt/b",
         {"", "/opt/a/applications", "applications", "/opt/b/applications"}},
    };

    for (const auto& c : cases) {
        CEnvGuard env;
        // All three variables are set or unset in every case, so neither the machine's environment
        // nor the case before can leak into the result.
        for (const auto& [name, value] : {std::pair{"HOME", c.home}, std::pair{"XDG_DATA_HOME", c.dataHome},
                                          std::pair{"XDG_DATA_DIRS", c.dataDirs}}) {
            if (value)
                env.set(name, *value);
            else
                env.unset(name);
        }
        EXPECT_EQ(DesktopScanning::buildDesktopDirs(), c.expected) << c.what;
    }
}

// ---- findValue ----

TEST(DesktopFindValue, KeepsTheReaderQuirks) {
    struct SCase {
        const char* what;
        std::string text;
        std::string key;
        std::string expected;
    };
    // A key matches only after a line break and when a blank or "=" follows it, which rules out
    // the first line, "GenericName" and "Name[de]". The form with a blank is tried over the whole
    // text before the other, so "Name =Second" beats an earlier "Name=First". The value then
    // starts after the next "=", wherever that is: "Name is\nExec=run" yields "run".
    const std::vector<SCase> cases = {
        {"a key on the first line is never found", "Name=Foo\nExec=foo", "Name", ""},
        {"blanks around '=' are skipped before the value", "[Desktop Entry]\nName = Foo", "Name", "Foo"},
        {"a trailing blank stays", "[Desktop Entry]\nName=Foo \nExec=x", "Name", "Foo "},
        {"a carriage return stays, leading tabs go", "[D]\nName=\t Foo\r\nExec=x", "Name", "Foo\r"},
        {"an empty value", "[D]\nName=\nExec=x", "Name", ""},
        {"skipping white space stops at the line end", "[D]\nName=  \nExec=x", "Name", ""},
        {"a localised line alone gives nothing", "[D]\nName[de]=Feuer", "Name", ""},
        {"GenericName is not Name", "[D]\nGenericName=Browser", "Name", ""},
        {"the blank form wins even when it comes later", "[D]\nName=First\nName =Second", "Name", "Second"},
        {"the first '=' after the match may be on a later line", "[D]\nName is\nExec=run", "Name", "run"},
        {"no '=' after the match", "[D]\nName only", "Name", ""},
        {"the value may end the text", "[D]\nExec=foo --bar", "Exec", "foo --bar"},
        {"escapes are not decoded", "[D]\nExec=echo \\s\"x\"", "Exec", "echo \\s\"x\""},
        {"the first occurrence wins across groups", "[A]\nName=Action\n[Desktop Entry]\nName=Main", "Name", "Action"},
        {"missing key", "[D]\nName=Foo", "Icon", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopScanning::findValue(c.text, c.key), c.expected) << c.what;
}

// Slashes become dashes, so "kde/konsole.desktop" and a flat "kde-konsole.desktop" share one id
// and compete for the same place in the walk.
TEST(DesktopFileId, JoinsTheRelativePathWithDashes) {
    EXPECT_EQ(DesktopScanning::desktopFileId("org.example.App.desktop"), "org.example.App.desktop");
    EXPECT_EQ(DesktopScanning::desktopFileId("kde/konsole.desktop"), "kde-konsole.desktop");
    EXPECT_EQ(DesktopScanning::desktopFileId("a/b/foo.desktop"), "a-b-foo.desktop");
}

// ---- one file ----

class DesktopEntryParse : public CDesktopFixture {
protected:
    // Parses `text` as the only file and returns the entry, if one was cached.
    const CDesktopEntry* parse(const std::string& text) {
        // Removes what an earlier call or the test itself put there, so the single file below is
        // the only one in the user's directory.
        std::filesystem::remove_all(tree / "user/applications");
        tree.write("user/applications/app.desktop", text);
        // The finder is kept in the member because the returned pointer leads into its entries.
        // Each call replaces it, so a pointer from an earlier call must not be used afterwards.
        finder = makeFinder(false);
        finder->recache();
        const auto list = finder->entries();
        // A null result means the file was read but not cached, for instance because it is hidden
        // or has no name.
        return list->empty() ? nullptr : &asEntry(list->front());
    }
    // A new finder walks the tree once; returns what the walk logged.
    std::string recacheLogged() {
        // Made before the capture starts, so only output of the walk itself lands in the returned
        // text.
        finder = makeFinder(false);
        CStdoutCapture capture(tree / "log");
        finder->recache();
        return capture.stop();
    }
    // Owns the entries that parse() hands out; it must stay in place for as long as a test reads
    // them.
    Zudorozid::Memory::CUniquePointer<CDesktopFinder> finder;
};

TEST_F(DesktopEntryParse, ReadsTheKeysOfOneFile) {
    // The blank lines and the indent before the group header are trimmed away, and the keys are
    // still found because each follows a line break.
    const auto* e = parse("\n\n  [Desktop Entry]\nName=Fire Fox\nGenericName=Web Browser\nIcon=fox\n"
                          "Exec=fox %u\nKeywords=Internet;WWW;\nTerminal=true\n\n");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name(), "Fire Fox");
    // The field code stays in the stored command; reading the file does not expand it.
    EXPECT_EQ(e->exec(), "fox %u");
    EXPECT_EQ(e->iconName(), "fox");
    EXPECT_EQ(e->stem(), "app");
    EXPECT_TRUE(e->runInTerminal());
    EXPECT_EQ(e->value(), "Fire Fox");
    EXPECT_EQ(e->type(), 0);
    // The search strings are the name, the generic name and then each keyword, in lower case,
    // while name() keeps its capitals. The semicolon that ends the keyword list adds no empty
    // string.
    const std::vector<std::string_view> expected = {"fire fox", "web browser", "internet", "www"};
    EXPECT_TRUE(std::ranges::equal(e->fuzzables(), expected));
}

// A flag is compared byte for byte with "true". Any other spelling leaves it off, so such an entry
// stays visible and does not run in a terminal.
TEST_F(DesktopEntryParse, FlagsCountOnlyWhenExactlyTrue) {
    EXPECT_EQ(parse(desktopFile("A", "a", "NoDisplay=true\n")), nullptr);
    // Not the last line: trimming the whole text would take a trailing blank away.
    for (const char* value : {"True", "1", "true ", "TRUE"}) {
        EXPECT_NE(parse(desktopFile("A", "a", std::string("NoDisplay=") + value + "\nComment=c\n")), nullptr) << value;
        // The second parse replaces the finder, so the two flags are tested on separate files.
        const auto* e = parse(desktopFile("A", "a", std::string("Terminal=") + value + "\nComment=c\n"));
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->runInTerminal()) << value;
    }
    // The carriage return of a CRLF file is part of the value.
    EXPECT_NE(parse("[Desktop Entry]\r\nName=A\r\nExec=a\r\nNoDisplay=true\r\nComment=c\r\n"), nullptr);
    // On the last line the trim of the whole text takes the blank away again.
    EXPECT_EQ(parse(desktopFile("A", "a", "NoDisplay=true \n")), nullptr);
}

TEST_F(DesktopEntryParse, SkipsFilesWithoutNameOrExec) {
    // The same text with a group header above it would be accepted; here Name is on the first
    // line, where a key is not found.
    EXPECT_EQ(parse("Name=First line only\nExec=x"), nullptr);
    // An empty name is treated like a missing one.
    EXPECT_EQ(parse("[Desktop Entry]\nName=\nExec=x"), nullptr);
    EXPECT_EQ(parse("[Desktop Entry]\nName[de]=Feuer\nExec=x"), nullptr);
    // TryExec does not stand in for Exec, because the key must begin its line.
    EXPECT_EQ(parse("[Desktop Entry]\nName=A\nTryExec=x"), nullptr);
    EXPECT_EQ(parse(""), nullptr);
}

TEST_F(DesktopEntryParse, AnActionGroupBeforeTheMainGroupSuppliesTheValues) {
    // The lookup knows nothing of groups and takes the first match in the text, so the action's
    // name and command become those of the entry.
    const auto* e = parse("[Desktop Action new]\nName=New Window\nExec=app --new\n"
                          "[Desktop Entry]\nName=App\nExec=app\n");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name(), "New Window");
    EXPECT_EQ(e->exec(), "app --new");
}

TEST_F(DesktopEntryParse, SearchStringsAreLowerCasedBytewise) {
    // Only ASCII letters change: "ÉCRAN Über" becomes "Écran Über", since the bytes of É and Ü lie
    // outside that range.
    const auto* e = parse(desktopFile("ÉCRAN Über", "x", "Keywords=Web;;Browser\n"));
    ASSERT_NE(e, nullptr);
    // An absent GenericName still gives its (empty) string; empty keywords are dropped.
    const std::vector<std::string_view> expected = {"Écran Über", "", "web", "browser"};
    EXPECT_TRUE(std::ranges::equal(e->fuzzables(), expected));
}

// ---- the walk ----

TEST_F(DesktopEntryParse, TheFirstFileOfAnIdWins) {
    // The system copy is written first and still loses: what counts is the order of the
    // directories, not the age of the files.
    tree.write("sys1/applications/foo.desktop", desktopFile("System Foo", "foo"));
    tree.write("user/applications/foo.desktop", desktopFile("User Foo", "foo"));
    // Same id from a nested path in a later directory.
    tree.write("sys1/applications/a-b-bar.desktop", desktopFile("Flat Bar", "bar"));
    // The nested path a/b/bar.desktop becomes the id a-b-bar.desktop, which the flat file in sys1
    // has already taken.
    tree.write("sys2/applications/a/b/bar.desktop", desktopFile("Nested Bar", "bar"));
    // A nested file does not clash with a flat one of the same name.
    tree.write("sys2/applications/a/b/foo.desktop", desktopFile("Nested Foo", "foo"));
    // A hidden user copy hides the system copy too.
    tree.write("user/applications/hidden.desktop", desktopFile("Hidden", "h", "NoDisplay=true\n"));
    // The hidden file is not cached but still claims its id, so "Visible" is missing from the
    // expected names.
    tree.write("sys1/applications/hidden.desktop", desktopFile("Visible", "h"));

    const std::string log = recacheLogged();

    auto names = entryNames(*finder);
    // The order in which a directory lists its files is unspecified, so the names are sorted
    // before they are compared.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Flat Bar", "Nested Foo", "User Foo"}));
    EXPECT_NE(log.find("[TRACE] desktop: skipping entry at " + (tree / "sys1/applications/foo.desktop").string() +
                       ", already cached desktopFileId foo.desktop\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("already cached desktopFileId a-b-bar.desktop"), std::string::npos) << log;
}

TEST_F(DesktopEntryParse, OnlyExactDesktopExtensionsAreRead) {
    tree.write("user/applications/Foo.DESKTOP", desktopFile("Upper", "x"));
    tree.write("user/applications/foo.desktop~", desktopFile("Backup", "x"));
    // std::filesystem treats a name that only starts with a dot as having no extension, so this
    // file is not a desktop file. The comparison is also case-sensitive, and "foo.desktop~" has
    // the extension ".desktop~".
    tree.write("user/applications/.desktop", desktopFile("Dot", "x"));
    tree.write("user/applications/ok.desktop", desktopFile("Ok", "x"));

    const std::string log = recacheLogged();

    EXPECT_EQ(entryNames(*finder), std::vector<std::string>{"Ok"});
    for (const char* name : {"Foo.DESKTOP", "foo.desktop~", ".desktop"})
        EXPECT_NE(log.find("desktop: skipping non-desktop file at " + (tree / "user/applications" / name).string()),
                  std::string::npos)
            << name;
}

TEST_F(DesktopEntryParse, LinksAndRepeatedDirectoriesAreWalkedOnce) {
    tree.write("user/applications/sub/inner.desktop", desktopFile("Inner", "x"));
    // Now the inner file can be reached by two names, and the loop below adds paths without end.
    // Only a walk that recognises a directory it has visited comes to a stop with one "Inner".
    tree.link((tree / "user/applications/sub").string(), "user/applications/alias");
    // A loop back to the top, and a link to a regular file elsewhere.
    tree.link((tree / "user/applications").string(), "user/applications/sub/loop");
    // This folder is in none of the searched directories, so the entry can only come in through
    // the link.
    tree.write("elsewhere/target.desktop", desktopFile("Linked", "x"));
    tree.link((tree / "elsewhere/target.desktop").string(), "user/applications/linked.desktop");
    tree.link((tree / "missing.desktop").string(), "user/applications/dangling.desktop");
    // The user directory listed again as a data directory.
    env.set("XDG_DATA_DIRS", (tree / "user").string() + ":" + (tree / "user").string());

    const std::string log = recacheLogged();

    auto names = entryNames(*finder);
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Inner", "Linked"}));

    // Two directories walked, the subdirectory first.
    const auto& walked = finder->walkedDirs();
    ASSERT_EQ(walked.size(), 2u);
    // A directory is recorded after those below it, so the top one comes last.
    EXPECT_EQ(walked.back(), (tree / "user/applications").string());
    // Either name may come up first in the listing, and the walk records the one it used.
    EXPECT_TRUE(walked.front() == (tree / "user/applications/sub").string() ||
                walked.front() == (tree / "user/applications/alias").string())
        << walked.front();

    EXPECT_NE(
        log.find("desktop: skipping " + (tree / "user/applications").string() + ", does not exist / already visited"),
        std::string::npos);
    EXPECT_EQ(log.find("dangling"), std::string::npos) << "a dangling link is skipped silently";
}

TEST_F(DesktopEntryParse, AMissingDirectoryIsLoggedAsPassed) {
    // With HOME unset as well, the user's directory is an empty path. This is why the log line
    // below has nothing between "skipping " and the comma.
    env.unset("XDG_DATA_HOME");
    env.unset("HOME");
    env.set("XDG_DATA_DIRS", (tree / "nowhere").string());
    const std::string log = recacheLogged();
    EXPECT_NE(log.find("[TRACE] desktop: skipping , does not exist / already visited\n"), std::string::npos) << log;
    EXPECT_NE(log.find("desktop: skipping " + (tree / "nowhere/applications").string() + ", does not exist"),
              std::string::npos);
    EXPECT_TRUE(finder->entries()->empty());
    // Directories that do not exist are logged but not counted as walked.
    EXPECT_TRUE(finder->walkedDirs().empty());
}

TEST_F(DesktopEntryParse, TheCachedLineShowsTheExecLineInQuotes) {
    tree.write("user/applications/app.desktop", desktopFile("App", "app %U", "Icon=app-icon\n"));
    // The command is logged as it stands in the file, with "%U" unexpanded.
    EXPECT_NE(recacheLogged().find("[TRACE] desktop: cached App with icon app-icon and exec line of \"app %U\"\n"),
              std::string::npos);
}

// ---- the user's copies under /home ----

// Files under /home are needed, so the checks run in a copy of this test program inside a
// private mount namespace with an empty tmpfs on /home; the machine's /home is never touched.
class DesktopHomeStem : public CDesktopFixture {
protected:
    // The marker is set by the command that starts the second run. It keeps that run from starting
    // a third, and only its presence counts, not its value.
    static bool inPrivateHome() { return getenv("TESSALY_TEST_IN_PRIVATE_HOME") != nullptr; }

    // Runs this test again inside the namespace; returns its exit status, or nullopt to skip.
    static std::optional<int> rerunInPrivateHome() {
        // Tries the same namespace and mount with nothing inside. Where the system refuses them
        // the test is skipped, so a later failure comes from the test run and not from a lack of
        // permission.
        if (system("unshare --map-root-user --mount sh -c 'mount -t tmpfs tmpfs /home' >/dev/null 2>&1") != 0)
            return std::nullopt;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Limits the second run to the current test, as in
        // "DesktopHomeStem.ALaterCopyUnderHomeReplacesEntriesOfTheSameStem".
        const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
        // Resolved here, because inside the shell command /proc/self/exe would lead to another
        // program.
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        // The path and the filter reach the inner script as $0 and $1. The tmpfs is mounted before
        // the program starts, and exec puts the program in the shell's place, so its exit status
        // becomes that of the command.
        const std::string command = "TESSALY_TEST_IN_PRIVATE_HOME=1 unshare --map-root-user --mount sh -c "
                                    "'mount -t tmpfs tmpfs /home && exec \"$0\" \"$1\"' '" +
                                    self + "' --gtest_filter=" + filter + " >/dev/null";
        const int status = system(command.c_str());
        // The exit code may be read from the wait status only after a normal end. Any other end
        // gives 128, which the caller counts as a failure.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
};

TEST_F(DesktopHomeStem, ALaterCopyUnderHomeReplacesEntriesOfTheSameStem) {
    // The first run only starts the second and judges its status; the cases further down are run
    // by the second.
    if (!inPrivateHome()) {
        const auto status = rerunInPrivateHome();
        if (!status)
            GTEST_SKIP() << "no private mount namespace here";
        EXPECT_EQ(*status, 0) << "the run under a private /home failed; run it with TESSALY_TEST_IN_PRIVATE_HOME=1 "
                                 "inside `unshare -rm` to see why";
        // The code below deletes and writes /home/u, so the outer run, which sees the real /home,
        // has to leave here.
        return;
    }

    struct SCase {
        const char* what;
        std::vector<std::string> dataDirs;                      // after the user's directory
        std::vector<std::pair<std::string, std::string>> files; // path, name
        std::vector<std::string> expected;                      // in caching order
    };
    // The system files lie in the temporary tree and not under /home, which is why the one in the
    // second case replaces nothing.
    const std::string sys = (tree / "sys").string();
    // The nested copies have ids of their own, such as x-foo.desktop, so the rule about equal ids
    // does not drop them. They meet through the stem "foo": a file under /home removes earlier
    // entries with that stem and is added at the end, hence "Other" before "Home Foo".
    const std::vector<SCase> cases = {
        {"a user copy cached later replaces the system entry",
         {sys, "/home/u/data"},
         {{sys + "/applications/foo.desktop", "System Foo"},
          {sys + "/applications/other.desktop", "Other"},
          {"/home/u/data/applications/x/foo.desktop", "Home Foo"}},
         {"Other", "Home Foo"}},
        {"cached first, a user copy leaves later entries alone",
         {sys},
         {{"/home/u/.local/share/applications/x/foo.desktop", "Home Foo"},
          {sys + "/applications/foo.desktop", "System Foo"}},
         {"Home Foo", "System Foo"}},
        {"a later user copy replaces an earlier user copy too",
         {"/home/u/data"},
         {{"/home/u/.local/share/applications/a/foo.desktop", "First"},
          {"/home/u/data/applications/b/foo.desktop", "Second"}},
         {"Second"}},
    };

    for (const auto& c : cases) {
        // The cases reuse the same paths, so files left by the one before would be found again.
        std::filesystem::remove_all("/home/u");
        std::filesystem::remove_all(tree / "sys");
        // With this unset the user's directory follows from HOME and is
        // /home/u/.local/share/applications.
        env.unset("XDG_DATA_HOME");
        env.set("HOME", "/home/u");
        std::string dirs;
        // The colon goes only between parts. A leading one would make an empty part, which becomes
        // the relative directory "applications".
        for (const auto& d : c.dataDirs)
            dirs += (dirs.empty() ? "" : ":") + d;
        env.set("XDG_DATA_DIRS", dirs);
        for (const auto& [path, name] : c.files) {
            // Opening an output stream creates the file but not the folders above it.
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            // The stream is a temporary that closes at the end of the statement, so the file is
            // complete before the walk reads it.
            std::ofstream(path) << desktopFile(name, "x");
        }
        const auto finder = makeFinder(false);
        finder->recache();
        // Compared without sorting, because the place of a replaced entry is part of what is
        // tested.
        EXPECT_EQ(entryNames(*finder), c.expected) << c.what;
    }
}
