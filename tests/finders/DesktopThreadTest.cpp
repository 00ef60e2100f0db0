#include <atomic>
#include <condition_variable>
#include <mutex>

#include "finders/DesktopTestSupport.hpp"
#include "platform/util/CProcess.hpp"

using namespace DesktopTest;

class DesktopThreads : public CDesktopFixture {};

// Queries run on the worker while the main thread rescans (directly and through the watch)
// and launches. Every query must see a whole list; the sanitizer run checks the rest.
TEST_F(DesktopThreads, QueriesSeeWholeListsWhileRescansAndLaunchesRun) {
    // Above the matcher's parallel threshold, so scoring threads read counts too.
    constexpr size_t ENTRIES = 150;
    for (size_t i = 0; i < ENTRIES; ++i)
        tree.write(fmt::format("user/applications/app{:03}.desktop", i),
                   desktopFile(fmt::format("App {:03}", i), "true", "Keywords=tool;thing;\n"));
    const auto finder = makeFinder();

    std::mutex mutex;
    std::condition_variable cv;
    size_t queries = 0;
    std::atomic<bool> stop = false;
    std::atomic<size_t> wrongSizes = 0;

    std::thread worker([&] {
        for (size_t i = 0; !stop.load(); ++i) {
            const auto results = finder->getResultsForQuery(i % 2 ? "" : "app 1");
            if (results.size() != 50)
                ++wrongSizes;
            for (const auto& r : results)
                (void)r.result->fuzzables().size();
            {
                std::lock_guard lock(mutex);
                ++queries;
            }
            cv.notify_all();
        }
    });

    // Each step waits for the worker to finish one more query, so the two really overlap.
    const auto waitForQuery = [&] {
        std::unique_lock lock(mutex);
        const size_t seen = queries;
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return queries > seen; });
    };

    bool progressed = true;
    for (size_t step = 0; step < 20 && progressed; ++step) {
        finder->recache();
        const auto list = finder->entries();
        (*list)[step * 7 % list->size()]->run();
        if (step % 5 == 0) {
            tree.write(fmt::format("user/applications/app{:03}.desktop", step), desktopFile("Changed", "true"));
            finder->onWatchEvents();
        }
        progressed = waitForQuery();
    }

    stop = true;
    worker.join();
    Zudorozid::OS::CProcess::reapChildren();

    EXPECT_TRUE(progressed) << "the worker stalled";
    EXPECT_EQ(wrongSizes.load(), 0u);
    EXPECT_EQ(finder->entries()->size(), ENTRIES);
}

// The first-instance road walks on a thread of its own: the rules are read when the walk is
// asked for (before the configuration step, as init() read them there), and a query that
// comes while the walk runs waits for it and sees what a finder built at once would give.
TEST_F(DesktopThreads, FirstWalkOnItsOwnThreadGivesWhatInitGives) {
    for (size_t i = 0; i < 150; ++i)
        tree.write(fmt::format("sys1/applications/app{:03}.desktop", i),
                   desktopFile(fmt::format("App {:03}", i), "true",
                               "Actions=new;\n[Desktop Action new]\nName=New App Window\nExec=true --new\n"));
    configure("finders:desktop_entry_rules = freedesktop\n");
    const auto expected = makeFinder();
    const auto expectedLabels = labels(expected->getResultsForQuery("app new"));
    ASSERT_EQ(expected->entries()->size(), 300u); // the actions are rows under these rules

    const auto finder = makeFinder(false);
    finder->startInit();
    g_pConfigManager.reset(); // back to the default rules: the walk must not see this
    std::vector<std::string> seen;
    std::thread worker([&] { seen = labels(finder->getResultsForQuery("app new")); });
    worker.join();
    EXPECT_EQ(seen, expectedLabels);
    EXPECT_EQ(finder->entries()->size(), 300u);

    // The walk's watches are in place for the main thread; a rescan reads the settings of its
    // own time (the default rules give no action rows).
    tree.write("sys1/applications/late.desktop", desktopFile("Late", "true"));
    finder->onWatchEvents();
    EXPECT_EQ(finder->entries()->size(), 151u);
}
