#include <algorithm>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>

#include "finders/DesktopScanning.hpp"
#include "finders/DesktopTestSupport.hpp"
#include "platform/util/InotifyRecords.hpp"

using namespace DesktopTest;

class DesktopWatch : public CDesktopFixture {
protected:
    void start() {
        finder = makeFinder();
        finder->setRecacheHook([this] {
            ++recaches;
            if (duringRescan)
                std::exchange(duringRescan, nullptr)();
        });
    }
    // One loop report; returns how many rescans it caused.
    int serve() {
        const int before = recaches;
        finder->onWatchEvents();
        return recaches - before;
    }
    bool has(const std::string& name) const {
        const auto names = entryNames(*finder);
        return std::ranges::find(names, name) != names.end();
    }

    Zudorozid::Memory::CUniquePointer<CDesktopFinder> finder;
    int recaches = 0;
    std::function<void()> duringRescan;
};

TEST_F(DesktopWatch, EachFileChangeInAWalkedDirectoryCausesOneRescan) {
    tree.write("user/applications/sub/keep.desktop", desktopFile("Keep", "k"));
    start();
    const auto apps = tree / "user/applications";

    struct SStep {
        const char* what;
        std::function<void()> change;
        int rescans;
        const char* present;
        const char* absent;
    };
    const std::vector<SStep> steps = {
        {"create", [&] { tree.write("user/applications/new.desktop", desktopFile("New", "n")); }, 1, "New", nullptr},
        {"rewrite", [&] { tree.write("user/applications/new.desktop", desktopFile("Renewed", "n")); }, 1, "Renewed",
         "New"},
        {"rename", [&] { std::filesystem::rename(apps / "new.desktop", apps / "new.txt"); }, 1, nullptr, "Renewed"},
        {"rename back", [&] { std::filesystem::rename(apps / "new.txt", apps / "new.desktop"); }, 1, "Renewed",
         nullptr},
        {"delete", [&] { std::filesystem::remove(apps / "new.desktop"); }, 1, nullptr, "Renewed"},
        {"create in a subdirectory",
         [&] { tree.write("user/applications/sub/deep.desktop", desktopFile("Deep", "d")); }, 1, "Deep", nullptr},
        {"permission change", [&] { chmod((apps / "sub/deep.desktop").c_str(), 0600); }, 0, "Deep", nullptr},
        {"remove a subdirectory", [&] { std::filesystem::remove_all(apps / "sub"); }, 1, nullptr, "Deep"},
        {"nothing", [] {}, 0, nullptr, nullptr},
    };

    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(serve(), step.rescans) << step.what;
        if (step.present) {
            EXPECT_TRUE(has(step.present)) << step.what;
        }
        if (step.absent) {
            EXPECT_FALSE(has(step.absent)) << step.what;
        }
        // The rescan's own watch changes leave nothing that triggers another one.
        EXPECT_EQ(serve(), 0) << step.what << " (leftovers)";
    }
}

TEST_F(DesktopWatch, ABurstOfChangesCostsOneRescan) {
    start();
    for (int i = 0; i < 500; ++i)
        tree.write(fmt::format("user/applications/burst{:03}.desktop", i),
                   desktopFile(fmt::format("Burst {}", i), "b"));
    EXPECT_EQ(serve(), 1);
    EXPECT_EQ(finder->entries()->size(), 500u);
}

TEST_F(DesktopWatch, AFileCreatedWhileARescanRunsIsFound) {
    start();
    tree.write("user/applications/first.desktop", desktopFile("First", "f"));
    duringRescan = [&] { tree.write("user/applications/late.desktop", desktopFile("Late", "l")); };
    EXPECT_EQ(serve(), 2);
    EXPECT_TRUE(has("First"));
    EXPECT_TRUE(has("Late"));
    EXPECT_EQ(serve(), 0);
}

TEST_F(DesktopWatch, ANewDirectoryIsRescannedOnceWatched) {
    start();
    // A file landing in a new directory after the rescan listed it: the directory was watched
    // before its listing was read, so the file still causes a round of its own.
    tree.mkdir("user/applications/vendor");
    duringRescan = [&] { tree.write("user/applications/vendor/app.desktop", desktopFile("Vendor", "v")); };
    EXPECT_EQ(serve(), 2);
    EXPECT_TRUE(has("Vendor"));
    EXPECT_EQ(serve(), 0);
}

TEST_F(DesktopWatch, AFileWrittenWhileTheFirstWalkRunsIsFound) {
    // At start-up the socket is already up, so a script may add an application while the
    // very first walk runs, before anything has been watched.
    tree.mkdir("user/applications/vendor");
    finder = makeFinder(false);
    bool first = true;
    finder->setRecacheHook([&] {
        if (!std::exchange(first, false))
            return;
        tree.write("user/applications/early.desktop", desktopFile("Early", "e"));
        tree.write("user/applications/vendor/early.desktop", desktopFile("Early Vendor", "e"));
    });
    finder->init();
    EXPECT_FALSE(has("Early"));
    finder->onWatchEvents();
    EXPECT_TRUE(has("Early"));
    EXPECT_TRUE(has("Early Vendor"));
}

TEST_F(DesktopWatch, LinksOnTheWayToADataDirectoryAreWatched) {
    tree.write("real/applications/a.desktop", desktopFile("Real A", "a"));
    tree.write("other/applications/b.desktop", desktopFile("Other B", "b"));
    tree.link((tree / "real").string(), "data");
    env.set("XDG_DATA_DIRS", (tree / "data").string());
    start();
    ASSERT_TRUE(has("Real A"));

    // Another name in the directory holding the link.
    tree.write("unrelated", "x");
    EXPECT_EQ(serve(), 0);

    // The link re-created with a new target.
    std::filesystem::remove(tree / "data");
    tree.link((tree / "other").string(), "data");
    // One round: the walk watches the new target before it lists it.
    EXPECT_EQ(serve(), 1);
    EXPECT_TRUE(has("Other B"));
    EXPECT_FALSE(has("Real A"));
    // The old target's watch was dropped; its removal record does not count as a change.
    EXPECT_EQ(serve(), 0);
    tree.write("real/applications/c.desktop", desktopFile("Real C", "c"));
    EXPECT_EQ(serve(), 0);
}

TEST_F(DesktopWatch, MovingTheDirectoryThatHoldsALinkCausesARescan) {
    tree.write("real/applications/a.desktop", desktopFile("Real A", "a"));
    tree.link((tree / "real").string(), "holder/data");
    env.set("XDG_DATA_DIRS", (tree / "holder/data").string());
    start();
    ASSERT_TRUE(has("Real A"));

    std::filesystem::rename(tree / "holder", tree / "moved");
    EXPECT_EQ(serve(), 1);
    EXPECT_FALSE(has("Real A"));
}

TEST_F(DesktopWatch, ADirectoryBothWalkedAndHoldingALinkReportsEverything) {
    tree.write("real/applications/a.desktop", desktopFile("Real A", "a"));
    tree.write("user/applications/u.desktop", desktopFile("User", "u"));
    tree.link((tree / "real").string(), "user/applications/data");
    env.set("XDG_DATA_DIRS", (tree / "user/applications/data").string());
    start();
    ASSERT_TRUE(has("Real A"));

    // Attribute changes come from the link watch's part of the shared descriptor.
    chmod((tree / "user/applications/u.desktop").c_str(), 0600);
    EXPECT_EQ(serve(), 1);
}

TEST(DesktopLinkParents, FollowsLinksUpToFortyHops) {
    CTempTree tree;
    const auto root = tree.root().string();

    // A relative link, then an absolute one in another directory.
    tree.mkdir("z/applications");
    tree.mkdir("x");
    tree.mkdir("y");
    tree.link("../y", "x/lnk");
    tree.link((tree / "z").string(), "y/sub");
    // A dangling link: what was found before the failure stays.
    tree.link((tree / "nope").string(), "dang");
    EXPECT_EQ(DesktopScanning::collectLinkParents({root + "/x/lnk/sub/applications", root + "/dang/applications",
                                                   root + "/missing/applications", root + "/z/./applications"}),
              (DesktopScanning::CLinkParents{{root + "/x", {"lnk"}}, {root + "/y", {"sub"}}, {root, {"dang"}}}));

    // A chain of 45 links: only the first 40 hops are taken.
    tree.mkdir("end/applications");
    for (int i = 0; i < 45; ++i)
        tree.link(i == 44 ? "end" : fmt::format("l{}", i + 1), fmt::format("l{}", i));
    const auto parents = DesktopScanning::collectLinkParents({root + "/l0/applications"});
    ASSERT_EQ(parents.size(), 1u);
    std::set<std::string> first40;
    for (int i = 0; i < 40; ++i)
        first40.insert(fmt::format("l{}", i));
    EXPECT_EQ(parents.at(root), first40);
}

TEST(DesktopEventRecords, StopAtTheFirstIncompleteRecord) {
    std::vector<char> bytes;
    const auto put = [&](int32_t wd, uint32_t mask, uint32_t len, const std::string& name) {
        const size_t at = bytes.size();
        bytes.resize(at + 16);
        std::memcpy(bytes.data() + at, &wd, 4);
        std::memcpy(bytes.data() + at + 4, &mask, 4);
        std::memcpy(bytes.data() + at + 12, &len, 4);
        bytes.insert(bytes.end(), name.begin(), name.end());
    };
    put(1, IN_CREATE, 16, std::string("a.desktop") + std::string(7, '\0'));
    put(2, IN_IGNORED, 0, "");
    put(-1, IN_Q_OVERFLOW, 0, "");

    std::vector<std::tuple<int, uint32_t, std::string>> seen;
    const auto collect = [&](int wd, uint32_t mask, std::string_view name) { seen.emplace_back(wd, mask, name); };

    const std::vector<std::tuple<int, uint32_t, std::string>> all = {
        {1, IN_CREATE, "a.desktop"}, {2, IN_IGNORED, ""}, {-1, IN_Q_OVERFLOW, ""}};

    Zudorozid::OS::forEachInotifyRecord(bytes, collect);
    EXPECT_EQ(seen, all);

    // A trailing partial header is not read.
    seen.clear();
    auto partialHeader = bytes;
    partialHeader.resize(partialHeader.size() + 10, '\x7f');
    Zudorozid::OS::forEachInotifyRecord(partialHeader, collect);
    EXPECT_EQ(seen, all);

    // A name length reaching past the end stops the walk, also for huge lengths.
    for (const uint32_t len : {64u, 0xFFFFFFFFu, 0xFFFFFFF0u}) {
        seen.clear();
        auto truncated = bytes;
        std::memcpy(truncated.data() + 32 + 12, &len, 4);
        Zudorozid::OS::forEachInotifyRecord(truncated, collect);
        EXPECT_EQ(seen, (std::vector<std::tuple<int, uint32_t, std::string>>{all[0]})) << len;
    }

    seen.clear();
    Zudorozid::OS::forEachInotifyRecord(std::span<const char>(bytes.data(), 15), collect);
    EXPECT_TRUE(seen.empty());
}
