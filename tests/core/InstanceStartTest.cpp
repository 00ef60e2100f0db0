/*
 * Sends start options through the record that links the executable to the instance library and
 * checks that they come back equal. makeInstanceStart packs the options, the display and the
 * current log flags; receiveInstanceStart checks the record, returns the options and sets the
 * flags again. Both ends run in one process here and share the global Log flags, so a test must
 * reset the flags between the two calls to see what the record itself carried.
 */
#include <gtest/gtest.h>

#include "core/InstanceStart.hpp"
#include "core/Log.hpp"

namespace {

// Restores the log flags a case changed.
class InstanceStartTest : public testing::Test {
protected:
    // The flags are process-wide, and a failed ASSERT leaves a test early, so they are reset here
    // rather than at the end of each test.
    void TearDown() override {
        Log::quiet = false;
        Log::verbose = false;
    }
};

TEST_F(InstanceStartTest, EveryFieldCrossesAndTheLogFlagsWithThem) {
    struct SCase {
        bool quiet, verbose, openOnStart, toggle, dmenu;
        std::vector<std::string> options;
        std::string finder, display;
        int launchOutputFd;
        std::string prompt;
        uint32_t lines;
    };
    // The four rows cover every pairing of quiet and verbose. They also hold an empty list, an
    // empty string as an option, text outside ASCII, and 1000 options.
    const std::vector<SCase> cases = {
        {false, false, true, false, false, {}, "", "", -1, "", 0},
        {true, false, false, true, false, {"a"}, "math", "wayland-1", 3, "Run:", 50},
        {false, true, true, false, true, {"", "b c", "ü"}, "desktop", "/run/user/1/wayland-9", 7, "é ", 1},
        {true, true, false, true, true, std::vector<std::string>(1000, "x"), "", "w", -1, "", 7},
    };
    for (const auto& c : cases) {
        SStartOptions sent;
        sent.openOnStart = c.openOnStart;
        sent.toggle = c.toggle;
        sent.dmenu = c.dmenu;
        sent.options = c.options;
        sent.finderName = c.finder;
        sent.launchOutputFd = c.launchOutputFd;
        sent.prompt = c.prompt;
        sent.lines = c.lines;
        Log::quiet = c.quiet;
        Log::verbose = c.verbose;
        // Declared outside the call so that it lives as long as start; sent and c do too. Whatever
        // the record points into must still exist when it is received.
        std::vector<const char*> pointers;
        const SInstanceStart start = makeInstanceStart(sent, c.display, pointers);
        EXPECT_EQ(start.size, sizeof(SInstanceStart));
        EXPECT_EQ(start.version, INSTANCE_START_VERSION);

        // The receiving side starts from the defaults, as the instance library's log does.
        Log::quiet = false;
        Log::verbose = false;
        const auto received = receiveInstanceStart(&start);
        // This has to be an ASSERT, since the lines below dereference received, which holds no
        // value after an error.
        ASSERT_TRUE(received) << received.error().message;
        EXPECT_EQ(received->options.openOnStart, c.openOnStart);
        EXPECT_EQ(received->options.toggle, c.toggle);
        EXPECT_EQ(received->options.dmenu, c.dmenu);
        EXPECT_EQ(received->options.options, c.options);
        EXPECT_EQ(received->options.finderName, c.finder);
        EXPECT_EQ(received->waylandDisplay, c.display);
        EXPECT_EQ(received->options.launchOutputFd, c.launchOutputFd);
        EXPECT_EQ(received->options.prompt, c.prompt);
        EXPECT_EQ(received->options.lines, c.lines);
        EXPECT_EQ(Log::quiet.load(), c.quiet);
        EXPECT_EQ(Log::verbose.load(), c.verbose);
    }
}

TEST_F(InstanceStartTest, ARecordOfAnotherSizeOrVersionIsRefused) {
    SStartOptions sent;
    sent.options = {"a"};
    // On only while the record is made, so good carries verbose = true. If a refused copy were
    // applied after all, the flag would turn true again and the check in the loop would catch it.
    Log::verbose = true;
    std::vector<const char*> pointers;
    const SInstanceStart good = makeInstanceStart(sent, "wayland-1", pointers);
    Log::verbose = false;

    // Each copy differs from good in one field, so each refusal has one cause. Only the stated
    // size shrinks, by one pointer; the object keeps its full length.
    SInstanceStart smaller = good;
    smaller.size -= sizeof(const char*);
    SInstanceStart newer = good;
    newer.version += 1;
    const struct {
        const SInstanceStart* start;
        std::string message;
    } cases[] = {
        {nullptr, "no start record"},
        {&smaller, fmt::format("start record of {} bytes, expected {}: the executable and libtessaly-instance.so "
                               "do not match",
                               smaller.size, sizeof(SInstanceStart))},
        {&newer, fmt::format("start record version {}, expected {}: the executable and libtessaly-instance.so do "
                             "not match",
                             newer.version, INSTANCE_START_VERSION)},
    };
    for (const auto& c : cases) {
        const auto received = receiveInstanceStart(c.start);
        ASSERT_FALSE(received);
        EXPECT_EQ(received.error().message, c.message);
        // Nothing of a refused record is applied.
        EXPECT_FALSE(Log::verbose.load());
    }
}

} // namespace
