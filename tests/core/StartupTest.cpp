// Runs the real executable: texts, exit statuses, and the lock without a running instance.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sstream>
#include <sys/stat.h>

#include "core/FirstInstance.hpp"
#include "core/StartupFixture.hpp"
#include "platform/util/CProcLock.hpp"
#include "support/CScopedEnvironment.hpp"

using namespace TestSupport;

// Help and version go to standard output with status 0, even after --quiet. Reading stops at the
// first such flag, so what follows is not reported: in "-d -o a -v -o" the first -o takes "a", -v
// ends the run, and the last -o is not blamed for its lack of a value.
TEST_F(StartupTest, HelpAndVersionAreExactAndEndStartUp) {
    struct SCase {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<SCase> cases = {
        {{"--help"}, HELP},
        {{"-h"}, HELP},
        {{"--quiet", "-h", "--bogus"}, HELP},
        {{"--version"}, "Tessaly v0.1.7\n"},
        {{"-v", "--bogus"}, "Tessaly v0.1.7\n"},
        {{"-d", "-o", "a", "-v", "-o"}, "Tessaly v0.1.7\n"},
    };
    for (const auto& c : cases) {
        const auto r = runTessaly(c.args, env());
        // Indexing the first argument is valid because no case here has an empty list.
        EXPECT_EQ(r.exitCode, 0) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, "");
    }
}

// Error lines are expected on standard output, with standard error left empty. Arguments are
// judged from left to right, so "--bogus -v" is an error although -v alone would print the
// version.
TEST_F(StartupTest, ErrorsAreLoggedWithExitStatusOne) {
    // Each variant is a separate copy of the fixture's environment, so a change to one does not
    // reach the other cases.
    auto noRuntime = env();
    noRuntime.erase("XDG_RUNTIME_DIR");
    auto emptyRuntime = env();
    emptyRuntime["XDG_RUNTIME_DIR"] = "";
    auto missingRuntime = env();
    // A folder that is named but absent gets a different message from a variable that is unset or
    // empty; the last three cases keep the two apart.
    missingRuntime["XDG_RUNTIME_DIR"] = m_dir.path() + "/does-not-exist";

    struct SCase {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string out;
    };
    // A short option is reported under its long name, and "--options=a" is one unknown word, not
    // an option with a value. With --quiet the text disappears but the status stays 1, so callers
    // can still tell that the start failed.
    const std::vector<SCase> cases = {
        {{"--bogus", "-v"}, env(), "[ERR] Unrecognized argument: --bogus\n"},
        {{"--options=a"}, env(), "[ERR] Unrecognized argument: --options=a\n"},
        {{"-D"}, env(), "[ERR] Unrecognized argument: -D\n"},
        {{"-o"}, env(), "[ERR] Missing argument for --options\n"},
        {{"-d", "--options"}, env(), "[ERR] Missing argument for --options\n"},
        {{"-f"}, env(), "[ERR] Missing argument for --finder\n"},
        {{"--finder"}, env(), "[ERR] Missing argument for --finder\n"},
        {{"-p"}, env(), "[ERR] Missing argument for --prompt\n"},
        {{"--lines"}, env(), "[ERR] Missing argument for --lines\n"},
        {{"-l", "0"}, env(), "[ERR] Invalid argument for --lines: \"0\" (a number of rows from 1 to 50)\n"},
        {{"-m", "--lines", "abc"},
         env(),
         "[ERR] Invalid argument for --lines: \"abc\" (a number of rows from 1 to 50)\n"},
        {{"--quiet", "--bogus"}, env(), ""},
        {{"--verbose", "--quiet", "-o"}, env(), ""},
        {{}, noRuntime, "[ERR] Failed to obtain process lock: XDG_RUNTIME_DIR is unset\n"},
        {{}, emptyRuntime, "[ERR] Failed to obtain process lock: XDG_RUNTIME_DIR is unset\n"},
        {{}, missingRuntime, "[ERR] Failed to obtain process lock: unknown error\n"},
    };
    for (const auto& c : cases) {
        const auto r = runTessaly(c.args, c.env);
        // The last three cases pass no arguments, so reading c.args[0] for the label would be out
        // of range there.
        const std::string what = c.args.empty() ? "(no arguments)" : c.args[0];
        EXPECT_EQ(r.exitCode, 1) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, "") << what;
    }
}

TEST_F(StartupTest, OptionsAfterAValueTakingOptionAreItsValue) {
    // "-o -v" takes "-v" as the option list, so nothing prints the version.
    auto noRuntime = env();
    // Without the variable a start that gets through its arguments ends at the lock with a known
    // message. That message is the proof that "-v" and "--help" were both taken as values.
    noRuntime.erase("XDG_RUNTIME_DIR");
    const auto r = runTessaly({"-o", "-v", "-f", "--help"}, noRuntime);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "[ERR] Failed to obtain process lock: XDG_RUNTIME_DIR is unset\n");
}

// The lock failure serves as the end mark: the count printed ahead of it shows that standard input
// was consumed first.
TEST_F(StartupTest, DmenuInputIsReadBeforeTheLock) {
    auto noRuntime = env();
    noRuntime.erase("XDG_RUNTIME_DIR");
    struct SCase {
        std::string input;
        size_t count;
    };
    // A line feed ends an option and an unfinished last line counts too, so "x\n\ny" and
    // "x\n\ny\n" both give 3, the empty middle line included. Empty input gives 0, which also
    // shows that the "a,b" passed with -o is not part of this count.
    const std::vector<SCase> cases = {
        {"", 0}, {"x\n\ny", 3}, {"x\n\ny\n", 3}, {"a\r\nb\r\n", 2}, {"\n\n", 2}, {"only", 1},
    };
    for (const auto& c : cases) {
        const auto r = runTessaly({"--verbose", "-o", "a,b", "-m"}, noRuntime, c.input);
        EXPECT_EQ(r.exitCode, 1);
        // The whole output is compared, so the order of the three lines is checked along with
        // their text.
        EXPECT_EQ(r.out, fmt::format("[TRACE] Parsing stdin for dmenu mode\n"
                                     "[TRACE] Read {} options from stdin\n"
                                     "[ERR] Failed to obtain process lock: XDG_RUNTIME_DIR is unset\n",
                                     c.count))
            << c.input;
    }
    // Without --verbose the TRACE lines are dropped.
    const auto quiet = runTessaly({"-m"}, noRuntime, "a\n");
    EXPECT_EQ(quiet.out, "[ERR] Failed to obtain process lock: XDG_RUNTIME_DIR is unset\n");
}

TEST_F(StartupTest, LockHeldButNoInstanceAnswering) {
    // This test process holds the display's lock and serves no socket, as an instance that is
    // still starting up would.
    Zudorozid::OS::CProcLock lock("tessaly", {{"WAYLAND_DISPLAY", "wayland-test"}});
    // Declared outside the braces because the result is checked after the scoped environment has
    // ended. The variable is needed in this process only while obtain() runs; the children get
    // theirs from env().
    bool locked = false;
    {
        const TestSupport::CScopedEnvironment env("XDG_RUNTIME_DIR", m_runtime);
        locked = static_cast<bool>(lock.obtain());
    }
    // If the lock were not held, the children could obtain it and start as first instances, and
    // the checks below would say nothing about a held lock.
    ASSERT_TRUE(locked);

    // The answer does not depend on the request: a plain start, an option list and a finder choice
    // all get the same text.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-o", "a"}, {"-t", "-f", "math"}}) {
        const auto r = runTessaly(args, env());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, STARTING_UP);
    }
    const auto quiet = runTessaly({"--quiet"}, env());
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.out, "");
}

TEST_F(StartupTest, TheExecutableNeedsNoHeavyLibrary) {
    // The client road runs many times a day: it must not load what only the first instance uses.
    // The base layers are part of the executable, so no library of ours is needed either.
    const std::string bin = tessalyBinary();
    // readelf -d lists the libraries the executable itself names, not those that its libraries
    // load in turn.
    CChildProcess readelf("/usr/bin/readelf", {"-d", bin}, childEnvironment({}));
    const auto r = readelf.wait();
    ASSERT_EQ(r.exitCode, 0) << bin << r.err;
    // With no NEEDED entry in the output, every search below would succeed without having checked
    // anything.
    ASSERT_NE(r.out.find("(NEEDED)"), std::string::npos);
    // Names are matched as parts of the text, so any version suffix is covered, and "libtessaly-"
    // catches each library with that prefix.
    for (const char* heavy : {"libicu", "libqalculate", "libfontconfig", "libpango", "libcairo", "libwayland",
                              "libxkbcommon", "librsvg", "libglib", "libtessaly-"})
        EXPECT_EQ(r.out.find(heavy), std::string::npos) << bin << " needs " << heavy;
}

TEST_F(StartupTest, TheInstanceLibraryExportsOnlyItsEntryPoint) {
    // Anything else exported could bind to, or be bound by, another copy of the same code
    // (the executable carries the base layers too).
    const std::string bin = tessalyBinary();
    // The library is expected beside the executable: "/x/tessaly" gives
    // "/x/libtessaly-instance.so".
    const std::string library = bin.substr(0, bin.rfind('/')) + "/libtessaly-instance.so";
    // The -W flag keeps readelf from cutting long symbol names, which are compared in full below.
    CChildProcess readelf("/usr/bin/readelf", {"--dyn-syms", "-W", library}, childEnvironment({}));
    const auto r = readelf.wait();
    ASSERT_EQ(r.exitCode, 0) << library << r.err;
    std::vector<std::string> exported;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Num: Value Size Type Bind Vis Ndx Name
        std::istringstream fields(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        // Titles, blank lines and the nameless first symbol have fewer than eight fields and are
        // passed over.
        if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name))
            continue;
        // The header row does have eight fields, so it is dropped by its "Ndx" column. UND marks
        // symbols the library imports, and LOCAL ones cannot be bound from outside.
        if (ndx != "UND" && ndx != "Ndx" && bind != "LOCAL")
            exported.push_back(name);
    }
    // Comparing whole lists makes a missing entry point fail as well as an extra export.
    EXPECT_EQ(exported, std::vector<std::string>{FIRST_INSTANCE_ENTRY});
}

TEST_F(StartupTest, AnInstanceLibraryThatCannotBeLoadedIsAnError) {
    // A copy of the executable next to a file that is no library: the first-instance road
    // cannot start and says why, with exit status 1.
    const std::string dir = m_dir.makeDir("bin");
    // The copy gets a folder of its own so that the broken library can lie beside it without
    // touching the built one.
    std::filesystem::copy_file(tessalyBinary(), dir + "/tessaly");
    FILE* f = std::fopen((dir + "/libtessaly-instance.so").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a library\n", f);
    std::fclose(f);

    CChildProcess child(dir + "/tessaly", {}, childEnvironment(env()));
    const auto r = child.wait();
    EXPECT_EQ(r.exitCode, 1);
    // Only the start is fixed, since the rest is the reason for the failed load.
    EXPECT_TRUE(r.out.starts_with("[ERR] Failed to load libtessaly-instance.so: ")) << r.out;
    // The first line feed must also be the last character, so the reason may not spread over
    // several lines.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
    EXPECT_EQ(r.err, "");
}

TEST_F(StartupTest, CheckConfigPrintsEveryErrorWithItsLine) {
    // No compositor and no runtime folder: the check needs neither.
    auto noRuntime = env();
    noRuntime.erase("XDG_RUNTIME_DIR");
    noRuntime["WAYLAND_DISPLAY"] = "wayland-none";
    const std::string conf = m_dir.path() + "/config/tessaly/tessaly.conf";
    FILE* f = std::fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("general:grab_focus = 0\nfinders:math_prefx = #\nui:window_size = 400\n# fine\nbad line\n", f);
    std::fclose(f);
    // Here --quiet does not silence the findings, unlike the logged start-up errors.
    const auto r = runTessaly({"--quiet", "--check-config"}, noRuntime);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, fmt::format("{0}: line 2: unknown key \"finders:math_prefx\"\n"
                                 "{0}: line 3: \"ui:window_size\" needs two numbers, got \"400\"\n"
                                 "{0}: line 5: expected \"key = value\", got \"bad line\"\n",
                                 conf));
    EXPECT_EQ(r.err, "");

    // Mode "w" empties the file first, so only the one valid setting remains.
    f = std::fopen(conf.c_str(), "w");
    std::fputs("general:grab_focus = 0\n", f);
    std::fclose(f);
    const auto clean = runTessaly({"--check-config"}, noRuntime);
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.out, "");
}

TEST_F(StartupTest, CheckConfigChecksTheLookSettingsAsTheInstanceDoes) {
    const std::string conf = writeConfig("ui:background = FFFFFF\nui:border = red\nui:padding = 1000\n");
    const auto r = runTessaly({"--quiet", "--check-config"}, envWithoutRuntime());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, fmt::format("{0}: line 2: \"ui:border\" needs a colour as RRGGBB or RRGGBBAA (hex), got \"red\"; "
                                 "the previous value is kept\n"
                                 "{0}: line 3: \"ui:padding\" needs a number of pixels from 0 to 100, got 1000; the "
                                 "previous value is kept\n",
                                 conf));
}
