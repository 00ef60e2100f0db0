/*
 * Reads files through a replaceable set of system calls and checks that the caller gets either the
 * content or an error with an exact message and code. The main test is a table: each row bends a
 * fresh fake, runs one read, and compares the outcome and the number of closed descriptors. Two
 * further tests use the real calls, for paths relative to a directory and for reading just the end
 * of a file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/util/ReadFile.hpp"
#include "support/CTempDir.hpp"

using Zudorozid::OS::IFileCalls;
using Zudorozid::OS::readRegularFile;
using Zudorozid::OS::SReadFileOptions;

namespace {

// The real system calls, bent where a case asks: a failing open, an fstat that lies, reads that
// are interrupted, fail, return less than asked, or never end.
class CFakeCalls : public IFileCalls {
public:
    // Zero lets the open go through; another value is the errno it fails with.
    int openErrno = 0;
    std::optional<mode_t> statMode;
    std::optional<off_t> statSize;
    // One entry per read before the real ones: an errno to fail with, or 0 for a real read.
    std::deque<int> reads;
    // Caps each request, so a small value forces the reader to loop and join the pieces.
    size_t maxPerRead = SIZE_MAX;
    bool endless = false;
    int opens = 0, closes = 0;

    int openAt(int dirFd, const char* path, int flags) override {
        if (openErrno) {
            errno = openErrno;
            return -1;
        }
        const int fd = Zudorozid::OS::systemFileCalls().openAt(dirFd, path, flags);
        // Failed opens are not counted, because they leave nothing to close.
        opens += fd >= 0;
        return fd;
    }
    int fstat(int fd, struct stat* st) override {
        const int r = ::fstat(fd, st);
        // The real fstat has already filled the structure, so just the fields a case sets are
        // falsified.
        if (statMode)
            st->st_mode = *statMode;
        if (statSize)
            st->st_size = *statSize;
        return r;
    }
    ssize_t read(int fd, void* buffer, size_t size) override {
        size = std::min(size, maxPerRead);
        // Scripted results come before endless data and real reads. An entry of 0 is used up and
        // then falls through to them, and an empty queue means no more failures.
        if (!reads.empty()) {
            const int error = reads.front();
            reads.pop_front();
            if (error) {
                errno = error;
                return -1;
            }
        }
        if (endless) {
            std::memset(buffer, 'z', size);
            return static_cast<ssize_t>(size);
        }
        return ::read(fd, buffer, size);
    }
    int close(int fd) override {
        ++closes;
        return ::close(fd);
    }
};

} // namespace

TEST(ReadRegularFile, ReadsOnlyWholeRegularFilesWhateverTheSystemCallsDo) {
    CTempDir dir;
    const std::string text = "[general]\ngrab_focus = 1\n";
    const std::string big(10000, 'b'); // more than one round of growth past what fstat said
    const auto write = [&](const std::string& name, const std::string& content) {
        const std::string path = dir.path() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    const std::string file = write("file", text);
    const std::string bigFile = write("big", big);
    const std::string empty = write("empty", "");
    const std::string fifo = dir.path() / "fifo";
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would wait forever.
    // The FIFO case ends only if the reader avoids such an open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = dir.path() / "missing";

    struct SCase {
        const char* what;
        std::string path;
        std::function<void(CFakeCalls&)> bend;
        // The limit is inclusive: the 25-byte text is read whole with a limit of 25 and refused
        // with 24. A refusal returns an error, not a shortened text.
        size_t maxBytes;
        std::optional<std::string> content; // else the error:
        std::string message;
        int code = 0;
    };
    const auto none = [](CFakeCalls&) {};
    const std::vector<SCase> cases = {
        {"a regular file", file, none, SIZE_MAX, text, "", 0},
        {"an empty file", empty, none, SIZE_MAX, "", "", 0},
        {"interrupted before and between reads", file,
         [](CFakeCalls& c) {
             // The first read is interrupted, the second delivers 5 bytes, two more are
             // interrupted, and the rest arrives 5 bytes at a time. No byte may be lost or
             // doubled.
             c.reads = {EINTR, 0, EINTR, EINTR};
             c.maxPerRead = 5;
         },
         SIZE_MAX, text, "", 0},
        {"one byte per read", file, [](CFakeCalls& c) { c.maxPerRead = 1; }, SIZE_MAX, text, "", 0},
        {"a file longer than fstat said", bigFile, [](CFakeCalls& c) { c.statSize = 3; }, SIZE_MAX, big, "", 0},
        {"a read failing part-way ends the file there", file,
         [](CFakeCalls& c) {
             // The first read delivers "[gen" and the second fails. The result still counts as a
             // success and holds those 4 bytes.
             c.reads = {0, EIO};
             c.maxPerRead = 4;
         },
         SIZE_MAX, text.substr(0, 4), "", 0},
        {"exactly at the cap", file, none, text.size(), text, "", 0},
        {"larger than the cap", file, none, text.size() - 1, std::nullopt,
         file + " is larger than " + std::to_string(text.size() - 1) + " bytes", 0},
        {"growing past the cap while read", bigFile, [](CFakeCalls& c) { c.statSize = 3; }, 5000, std::nullopt,
         bigFile + " is larger than 5000 bytes", 0},
        {"unreadable", file, [](CFakeCalls& c) { c.openErrno = EACCES; }, SIZE_MAX, std::nullopt,
         "cannot open " + file + ": Permission denied", EACCES},
        {"missing", missing, none, SIZE_MAX, std::nullopt, "cannot open " + missing + ": No such file or directory",
         ENOENT},
        {"a FIFO", fifo, none, SIZE_MAX, std::nullopt, fifo + " is not a regular file", 0},
        {"/dev/zero", "/dev/zero", none, SIZE_MAX, std::nullopt, "/dev/zero is not a regular file", 0},
        {"a directory", dir.path(), none, SIZE_MAX, std::nullopt, dir.path().string() + " is not a regular file", 0},
        {"/dev/zero claiming to be an empty regular file", "/dev/zero",
         [](CFakeCalls& c) {
             // The false mode gets past the check for regular files and the false size hides the
             // length, so only counting the bytes actually read can stop this one, at 1 << 20 =
             // 1048576.
             c.statMode = S_IFREG | 0644;
             c.statSize = 0;
             c.endless = true;
         },
         1 << 20, std::nullopt, "/dev/zero is larger than 1048576 bytes", 0},
    };

    for (const auto& c : cases) {
        // A new fake for each row keeps scripted reads and counters from carrying over.
        CFakeCalls calls;
        c.bend(calls);
        const auto result = readRegularFile(c.path, {.maxBytes = c.maxBytes, .calls = &calls});
        if (c.content) {
            // ASSERT is needed here, since the next line dereferences the result and it must hold
            // a value by then.
            ASSERT_TRUE(result.ok()) << c.what << ": " << result.error().message;
            EXPECT_EQ(*result, *c.content) << c.what;
        } else {
            ASSERT_FALSE(result.ok()) << c.what;
            EXPECT_EQ(result.error().message, c.message) << c.what;
            EXPECT_EQ(result.error().code, c.code) << c.what;
        }
        // This holds for refused files too: a FIFO or an oversized file has been opened before it
        // is turned down, while a missing one leaves both counts at 0.
        EXPECT_EQ(calls.closes, calls.opens) << c.what << ": every descriptor opened is closed once";
    }
}

TEST(ReadRegularFile, OpensRelativeToADirectory) {
    CTempDir dir;
    std::ofstream(dir.path() / "app.desktop") << "[Desktop Entry]\n";
    const int dirFd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    // The bare name would not be found from the working directory, so success depends on the
    // descriptor. The caller still owns it and closes it after the read.
    const auto result = readRegularFile("app.desktop", {.dirFd = dirFd});
    ::close(dirFd);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(*result, "[Desktop Entry]\n");
}

TEST(ReadRegularFile, ReadsOnlyTheEndWhenAskedTo) {
    CTempDir dir;
    const auto path = (dir.path() / "history").string();
    std::ofstream(path) << "0123456789";
    // The file has 10 bytes: asking for 4 gives the last four, while 10 and 64 both give the whole
    // file, so asking for too much is no error.
    const struct {
        size_t lastBytes;
        const char* expected;
    } cases[] = {{4, "6789"}, {10, "0123456789"}, {64, "0123456789"}};
    for (const auto& c : cases) {
        // The size cap does not refuse a file whose end only is read.
        const auto result = readRegularFile(path, {.maxBytes = 2, .lastBytes = c.lastBytes});
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(*result, c.expected) << c.lastBytes;
    }
}
