/*
 * Checks how the command line becomes start options, how a picker's option list is split and read,
 * and the wording of lock errors. The parsing tests go through one helper that gives each case
 * fresh options and cleared log flags, and hands back the outcome. The splitting test works on
 * text in memory, while the reading tests feed a real pipe from a second thread, so that reader
 * and writer run at the same time. Log flags, stdout and the SIGPIPE handler belong to the whole
 * process, so the code that changes them also resets them.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

#include "core/CommandLine.hpp"
#include "core/Log.hpp"
#include "core/StartupSteps.hpp"

namespace {

// Parses with fresh options and log flags; the flags are restored afterwards.
struct SParsed {
    // Empty when start-up goes on; otherwise the status to leave with, 0 after help or version and
    // 1 after an error.
    std::optional<int> exit;
    SStartOptions options;
    bool quiet = false;
    bool verbose = false;
};

SParsed parse(std::vector<std::string_view> args) {
    SParsed p;
    Log::quiet = false;
    // Text still buffered from before would otherwise come out on /dev/null.
    Log::verbose = false;
    // Error lines and help text go to /dev/null; what matters here is the result.
    std::fflush(stdout);
    // A second descriptor for the real stdout, needed to put it back once dup2 has replaced it.
    const int savedOut = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    p.exit = parseCommandLine(args, p.options);
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    ::close(devNull);
    // The flags are globals, so the result takes its copy before they are cleared for the next
    // case.
    p.quiet = Log::quiet;
    p.verbose = Log::verbose;
    Log::quiet = false;
    Log::verbose = false;
    return p;
}

using Strings = std::vector<std::string>;

} // namespace

// The pieces of each -o are added to one list. A value with n commas gives n + 1 pieces, so ","
// gives two empty ones and "a,,b" three. Blanks are kept, and the argument after -o is its value
// even when it looks like a flag.
TEST(CommandLine, OptionsAreSplitAtCommasKeepingEmptyPiecesAndAccumulate) {
    struct SCase {
        std::vector<std::string_view> args;
        Strings options;
    };
    const std::vector<SCase> cases = {
        {{}, {}},
        {{"-o", "a,b", "-o", "c"}, {"a", "b", "c"}},
        {{"--options", ""}, {""}},
        {{"-o", "a,,b"}, {"a", "", "b"}},
        {{"-o", ",", "-o", "x"}, {"", "", "x"}},
        {{"-o", " a , b "}, {" a ", " b "}},
        {{"-o", "-v"}, {"-v"}},
        {{"-o", "--bogus", "--options", "--help"}, {"--bogus", "--help"}},
    };
    for (const auto& c : cases) {
        const auto p = parse(c.args);
        EXPECT_FALSE(p.exit.has_value());
        EXPECT_EQ(p.options.options, c.options);
    }
}

TEST(CommandLine, FlagsAndFinderName) {
    // With -f given twice the later name wins, so "font" replaces "math".
    auto p = parse({"-d", "-t", "-m", "-f", "math", "-f", "font"});
    EXPECT_FALSE(p.exit);
    EXPECT_FALSE(p.options.openOnStart);
    EXPECT_TRUE(p.options.toggle);
    EXPECT_TRUE(p.options.dmenu);
    EXPECT_EQ(p.options.finderName, "font");

    p = parse({"--daemon", "--toggle", "--dmenu", "--finder", "-h"});
    EXPECT_FALSE(p.exit) << "-h is --finder's value";
    EXPECT_FALSE(p.options.openOnStart);
    EXPECT_EQ(p.options.finderName, "-h");

    p = parse({});
    EXPECT_TRUE(p.options.openOnStart);
    EXPECT_FALSE(p.options.toggle || p.options.dmenu);
    EXPECT_EQ(p.options.finderName, "");
}

TEST(CommandLine, DmenuStyleFlags) {
    auto p = parse({"-p", "Run:", "-l", "5", "-i", "--index", "--quit", "--check-config"});
    EXPECT_FALSE(p.exit);
    EXPECT_EQ(p.options.prompt, "Run:");
    EXPECT_EQ(p.options.lines, 5u);
    EXPECT_TRUE(p.options.printIndex && p.options.quit && p.options.checkConfig);

    p = parse({"--prompt", "-l", "--lines", "50"});
    EXPECT_FALSE(p.exit) << "-l is --prompt's value";
    EXPECT_EQ(p.options.prompt, "-l");
    EXPECT_EQ(p.options.lines, 50u);

    p = parse({"-i"});
    EXPECT_FALSE(p.exit);
    EXPECT_EQ(p.options.prompt, "");
    EXPECT_EQ(p.options.lines, 0u);
    EXPECT_FALSE(p.options.printIndex || p.options.quit || p.options.checkConfig);
}

TEST(CommandLine, LinesTakesOneToFiftyAndNothingElse) {
    // A leading zero is accepted, so "07" passes, but a sign, a blank or anything after the digits
    // is not.
    for (const char* good : {"1", "9", "10", "50", "07"})
        EXPECT_FALSE(parse({"-l", good}).exit) << good;
    for (const char* bad : {"0", "51", "100", "-1", "+5", "5x", "", " 5", "5.0", "0x5", "one"})
        EXPECT_EQ(parse({"--lines", bad}).exit, 1) << bad;
    // An option that needs a value and comes last is an error.
    EXPECT_EQ(parse({"-l"}).exit, 1);
    EXPECT_EQ(parse({"-p"}).exit, 1);
}

TEST(CommandLine, LogFlags) {
    auto p = parse({"--quiet"});
    EXPECT_TRUE(p.quiet);
    EXPECT_FALSE(p.verbose);
    p = parse({"--verbose", "--quiet"});
    // The two flags are independent: setting one does not clear the other.
    EXPECT_TRUE(p.quiet && p.verbose);
    p = parse({"--Verbose"});
    // Long names are case-sensitive.
    EXPECT_EQ(p.exit, 1);
    EXPECT_FALSE(p.verbose);
}

// Arguments are taken from left to right, and the first one that ends the parse decides the
// status: "--version --bogus" gives 0, while "--bogus -v" gives 1.
TEST(CommandLine, ExitStatusAndWhatWasAppliedBeforeIt) {
    struct SCase {
        std::vector<std::string_view> args;
        std::optional<int> exit;
    };
    // Short flags cannot be joined (-dt), a value cannot follow an equals sign (--options=a), and
    // a lone dash or an empty argument is an error.
    const std::vector<SCase> cases = {
        {{"-h"}, 0},
        {{"--version", "--bogus"}, 0},
        {{"--bogus", "-v"}, 1},
        {{"-o"}, 1},
        {{"-f"}, 1},
        {{"-o", "a", "-f"}, 1},
        {{"--options=a"}, 1},
        {{"-dt"}, 1},
        {{"-"}, 1},
        {{""}, 1},
        {{"-d"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.args).exit, c.exit) << (c.args.empty() ? "" : c.args[0]);

    // Arguments before --help are applied, later ones are not looked at.
    const auto p = parse({"-o", "a", "-h", "-o", "b"});
    EXPECT_EQ(p.options.options, Strings{"a"});
}

// A newline ends an option instead of separating two, so "y" and "y\n" give the same last option,
// and "\n" alone gives one empty option.
TEST(DmenuInput, EveryLineIsAnOptionAsItIs) {
    struct SCase {
        std::string_view input;
        Strings options;
    };
    // The NUL case states its lengths, since a view or string made from a bare literal would stop
    // at the NUL.
    const std::vector<SCase> cases = {
        {"", {}},
        {"\n", {""}},
        {"x\n\ny", {"x", "", "y"}},
        {"x\n\ny\n", {"x", "", "y"}},
        {"a\r\nb", {"a\r", "b"}},
        {"  padded  \n\t", {"  padded  ", "\t"}},
        {std::string_view("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitDmenuInput(c.input), c.options);
}

TEST(DmenuInput, ReadsADescriptorToItsEndAcrossManyReads) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Larger than one pipe buffer and one read: a writer thread keeps the pipe fed.
    std::string input;
    // The numbered lines and "last" come to 248,894 bytes. The final piece has no newline and must
    // still count, hence 20001 options.
    for (int i = 0; i < 20000; ++i)
        input += "option " + std::to_string(i) + "\n";
    input += "last";
    std::thread writer([&] {
        std::string_view rest = input;
        while (!rest.empty()) {
            const ssize_t n = ::write(fds[1], rest.data(), rest.size());
            if (n <= 0)
                break;
            // A write may take only part of the text, so the loop goes on with the rest; the close
            // after it gives the reader its end of input.
            rest.remove_prefix(static_cast<size_t>(n));
        }
        ::close(fds[1]);
    });
    const auto read = readDmenuOptions(fds[0]);
    // Joined only after the read: the writer blocks while the pipe is full, so joining first would
    // hang.
    writer.join();
    ::close(fds[0]);
    ASSERT_TRUE(read);
    const auto& options = *read;
    ASSERT_EQ(options.size(), 20001u);
    EXPECT_EQ(options[12345], "option 12345");
    EXPECT_EQ(options.back(), "last");
}

TEST(DmenuInput, AListTheInstanceCannotTakeIsRefusedAsSoonAsItCrossesALimit) {
    // "yes | tessaly --dmenu": reading stops at the first limit crossed, not at end of input.
    const auto endless = [](std::string unit) {
        // The unit is captured by value because the returned writer outlives this call.
        return [unit](int fd) {
            std::string chunk;
            while (chunk.size() < 65536)
                chunk += unit;
            size_t written = 0;
            while (written < (size_t(1) << 30)) { // a bound for the test's sake: "endless"
                const ssize_t n = ::write(fd, chunk.data(), chunk.size());
                if (n <= 0)
                    break;
                written += size_t(n);
            }
            ::close(fd);
            // The bytes the pipe accepted show how early the reader gave up.
            return written;
        };
    };
    const struct {
        const char* what;
        std::function<size_t(int)> write;
        std::string error;
    } cases[] = {
        {"too many lines", endless("y\n"), "Option list too large for the running instance"},
        {"a line too long", endless("y"), "Option list too large for the running instance"},
        {"a NUL byte",
         [](int fd) {
             // The explicit length of 8 carries the write past the NUL. That byte sits in the
             // second line, and the expected message counts options from 1.
             const ssize_t n = ::write(fd, "a\nb\0c\nd\n", 8);
             ::close(fd);
             return size_t(n);
         },
         "Option 2 holds a NUL byte; options are text"},
    };
    // Writing to a pipe without a reader raises SIGPIPE, which would end the test process. With
    // the signal ignored the write returns -1 and the writer's loop stops.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        size_t written = 0;
        std::thread writer([&] { written = c.write(fds[1]); });
        const auto read = readDmenuOptions(fds[0]);
        ::close(fds[0]); // the writer's next write fails
        // The thread sets the count without a lock, so it may be read only after the join.
        writer.join();
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, c.error);
        // 300 MiB, well below the 1 GiB an endless writer would send to a reader that never
        // stopped.
        EXPECT_LT(written, size_t(300) << 20);
    }
    std::signal(SIGPIPE, previous);
}

TEST(StartupSteps, LockErrorReasons) {
    // Code 4 cannot be provoked when the tests run as root, so its text is pinned here.
    using namespace Zudorozid::OS;
    const std::vector<std::pair<int, std::string_view>> cases = {
        {PROC_LOCK_ERROR_UNKNOWN, "unknown error"},
        {PROC_LOCK_ERROR_HELD_BY_THIS_PROCESS, "lock already taken by this process"},
        {PROC_LOCK_ERROR_NO_RUNTIME_DIR, "XDG_RUNTIME_DIR is unset"},
        {PROC_LOCK_ERROR_NO_PERMISSION, "insufficient permissions for runtime lock"},
        {PROC_LOCK_ERROR_HELD_BY_OTHER_PROCESS, "unknown error"},
        {77, "unknown error"},
    };
    // A code without a text of its own, such as 77, falls back to "unknown error".
    for (const auto& [code, reason] : cases)
        EXPECT_EQ(procLockErrorReason(static_cast<eProcLockError>(code)), reason) << code;
}
