/*
 * Checks the logger's output by pointing descriptor 1 at a temporary file or a pipe and running
 * log calls meanwhile. The descriptor and the log flags belong to the whole process, so each
 * change is undone before the next test.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "core/Log.hpp"

namespace {

// Captures what is written to standard output while `fn` runs.
template <typename F>
std::string captureStdout(F fn) {
    // Text still buffered in stdout has to leave now, or it could be flushed later into the
    // capture file.
    std::fflush(stdout);
    char path[] = "/tmp/tessaly-log-XXXXXX";
    // mkstemp writes the final name into path, which is why that is an array. The name is removed
    // at once; the file lives on until its descriptor is closed.
    const int file = ::mkstemp(path);
    ::unlink(path);
    // dup2 closes the old descriptor 1, so this copy is the only way back to the real output.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
    fn();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::string out;
    // The log writes moved an offset that both descriptors share, so without the rewind the loop
    // would read nothing.
    char buffer[4096];
    ::lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(file, buffer, sizeof(buffer))) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    ::close(file);
    return out;
}

struct SFlags {
    bool quiet;
    bool verbose;
};

std::string logEveryLevel(SFlags flags) {
    Log::quiet = flags.quiet;
    Log::verbose = flags.verbose;
    const auto out = captureStdout([] {
        Log::log(Log::TRACE, "t {}", 1);
        Log::log(Log::INFO, "i {}", "two");
        Log::log(Log::LOG, "l {}", std::string("three"));
        Log::log(Log::WARN, "w");
        Log::log(Log::ERR, "Unrecognized argument: {}", "--x");
        Log::log(Log::CRITICAL, "c {:x}", 255);
    });
    Log::quiet = false;
    Log::verbose = false;
    return out;
}

} // namespace

TEST(Log, LevelsAndFlags) {
    // The trace line is missing here because it needs verbose. With both flags set nothing is
    // printed: quiet wins.
    const std::string shown =
        "[INFO] i two\n[LOG] l three\n[WARN] w\n[ERR] Unrecognized argument: --x\n[CRITICAL] c ff\n";
    EXPECT_EQ(logEveryLevel({false, false}), shown);
    EXPECT_EQ(logEveryLevel({false, true}), "[TRACE] t 1\n" + shown);
    EXPECT_EQ(logEveryLevel({true, false}), "");
    EXPECT_EQ(logEveryLevel({true, true}), "");
}

TEST(Log, WriteLineIsNotSilencedAndAClosedPipeIsNotFatal) {
    Log::quiet = true;
    EXPECT_EQ(captureStdout([] { Log::writeLine("Exited without selection"); }), "Exited without selection\n");
    Log::quiet = false;

    // A reader that went away: the write fails with EPIPE and the line is dropped.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // Writing to a pipe without a reader raises SIGPIPE, which ends the process by default.
    // Ignoring it turns that into a failed write.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    Log::log(Log::ERR, "nobody reads this");
    Log::writeLine("nor this");
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(fds[1]);
    std::signal(SIGPIPE, previous);
    // Getting this far is the check itself.
    SUCCEED();
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
    const std::string out = captureStdout([] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 500; ++i)
                    Log::log(Log::LOG, "thread {} line {} {}", t, i, std::string(100, 'a' + t));
            });
        for (auto& th : threads)
            th.join();
    });
    size_t lines = 0;
    size_t start = 0;
    while (start < out.size()) {
        const size_t eol = out.find('\n', start);
        ASSERT_NE(eol, std::string::npos);
        const std::string line = out.substr(start, eol - start);
        ASSERT_TRUE(line.starts_with("[LOG] thread ")) << line;
        // Each thread pads with its own letter, thread 2 with 'c' for example, so a line mixed
        // from two threads would not end in 100 equal characters.
        const char fill = line.back();
        EXPECT_EQ(line.substr(line.size() - 100), std::string(100, fill)) << line;
        ++lines;
        start = eol + 1;
    }
    // Four threads with 500 lines each; a lost line would show here.
    EXPECT_EQ(lines, 2000u);
}
