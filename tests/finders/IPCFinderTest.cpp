/*
 * Exercises the finder that searches a list of options handed to it from outside. A test gives it
 * a list through setOptions, as strings, C strings or a view that shares ownership of encoded
 * bytes, then reads the rows of getResultsForQuery: their order, their text and their place in the
 * list. Other tests cover lifetime: a new list replaces the old one whole, while rows already
 * handed out stay readable. The folding test also swaps the global configuration, and the last one
 * queries while a second thread replaces the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/CConfigManager.hpp"
#include "core/Log.hpp"
#include "finders/CIPCFinder.hpp"
#include "finders/FinderTestSupport.hpp"
#include "platform/wire/CEncodedStrings.hpp"
#include "support/CScopedEnvironment.hpp"
#include "support/CTempDir.hpp"

using FinderTest::labels;

namespace {

// Counts from zero, so the number in the text is also the option's place: numbered(120) ends with
// "option 119".
std::vector<std::string> numbered(size_t count) {
    std::vector<std::string> options;
    for (size_t i = 0; i < count; ++i)
        options.push_back("option " + std::to_string(i));
    return options;
}

} // namespace

TEST(CIPCFinder, EmptyQueryListsTheOptionsInTheGivenOrder) {
    CIPCFinder finder;
    EXPECT_TRUE(finder.getResultsForQuery("").empty());

    finder.setOptions(std::vector<std::string>{"a", "b", "c"});
    const auto results = finder.getResultsForQuery("");
    EXPECT_EQ(labels(results), (std::vector<std::string>{"a", "b", "c"}));
    for (const auto& r : results) {
        EXPECT_FALSE(r.hasIcon);
        EXPECT_TRUE(r.icon.empty());
        EXPECT_FALSE(r.fontFamily.has_value());
        EXPECT_EQ(r.result->type(), 3);
        EXPECT_EQ(r.result->frequency(), 0u);
    }
}

TEST(CIPCFinder, AListFromTheSocketIsSearchedWhereItArrivedForAsLongAsTheFinderKeepsIt) {
    auto encoded = std::make_shared<Zarodezi::Wire::CEncodedStrings>();
    for (const char* option : {"Firefox Web", "files", "FIREWALL", "fire"})
        encoded->append(option);
    CIPCFinder finder;
    // The view carries the shared pointer along with the bytes, so whoever holds the view keeps
    // the bytes alive.
    finder.setOptions(Zudorozid::String::CStringArrayView(encoded->view(), encoded));
    // A weak pointer does not prolong the bytes' life. Once the local owner is reset, it stays
    // unexpired only while the finder holds them.
    const std::weak_ptr<Zarodezi::Wire::CEncodedStrings> kept = encoded;
    encoded.reset();
    ASSERT_FALSE(kept.expired()); // the finder holds the bytes, not a copy of them

    const std::vector<std::string> options = {"Firefox Web", "files", "FIREWALL", "fire"};
    const auto results = finder.getResultsForQuery("fire");
    // All four options come back, "files" included. The whole match "fire" leads, although it is
    // last in the list.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].label, "fire");
    EXPECT_EQ(results[1].label, "FIREWALL"); // upper case is searched through its lower-cased copy
    for (const auto& r : results)
        EXPECT_EQ(options[*r.result->listPosition()], r.label);

    // The rows in `results` are still alive here, yet the bytes must go. A row therefore cannot
    // hold the shared bytes, and has to bring its text from elsewhere to answer value() below.
    finder.setOptions(std::vector<std::string>{});
    EXPECT_TRUE(kept.expired()); // replaced: gone with its list, whatever rows are left
    EXPECT_EQ(results[1].result->value(), "FIREWALL");
}

TEST(CIPCFinder, EachRowKnowsItsOptionsPlaceDuplicatesIncluded) {
    // With folding on, options with letters outside ASCII are kept apart from the others; the
    // places must still count every option.
    for (const bool fold : {false, true}) {
        // One pass for each setting. The stream writes the bool as 0 or 1, and the variable has to
        // point at the temporary home before reload() looks for the file.
        CTempDir home;
        std::filesystem::create_directories(home.path() / "tessaly");
        std::ofstream(home.path() / "tessaly" / "tessaly.conf") << "general:fold_diacritics = " << fold << "\n";
        TestSupport::CScopedEnvironment env("XDG_CONFIG_HOME", home.path().string());
        g_pConfigManager = Zudorozid::Memory::makeShared<CConfigManager>();
        g_pConfigManager->reload();

        // "Same" stands at places 1 and 4, so a lookup by text would report one place twice. The
        // accented options at 0, 3 and 6 lie between the plain ones, so counting either kind alone
        // would give wrong places.
        const std::vector<std::string> options = {"Été", "Same", "xyz", "été", "Same", "same", "Ète"};
        CIPCFinder finder;
        finder.setOptions(options);
        for (const char* query : {"", "same", "ete"}) {
            std::vector<uint32_t> places;
            for (const auto& r : finder.getResultsForQuery(query)) {
                const auto place = r.result->listPosition();
                ASSERT_TRUE(place.has_value()) << query;
                ASSERT_LT(*place, options.size());
                EXPECT_EQ(options[*place], r.label) << query << " fold " << fold;
                places.push_back(*place);
            }
            std::sort(places.begin(), places.end());
            // After sorting, equal places would be neighbours: two rows both claiming place 1
            // would be found here.
            EXPECT_EQ(std::adjacent_find(places.begin(), places.end()), places.end()) << query;
            if (*query == '\0')
                EXPECT_EQ(places, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
        }
        // The configuration is global; dropping it keeps the folding setting away from the tests
        // that follow.
        g_pConfigManager.reset();
    }
}

TEST(CIPCFinder, NeverReturnsMoreThanFiftyRows) {
    CIPCFinder finder;
    const auto options = numbered(120);
    finder.setOptions(options);

    const auto all = finder.getResultsForQuery("");
    // With an empty query the cut keeps the head of the list, places 0 to 49 of 120.
    ASSERT_EQ(all.size(), 50u);
    EXPECT_EQ(all.front().label, "option 0");
    EXPECT_EQ(all.back().label, "option 49");

    // 120 options are scored on several threads; the best match still comes first.
    const auto ranked = finder.getResultsForQuery("option 117");
    ASSERT_EQ(ranked.size(), 50u);
    // Place 117 lies far beyond the first 50, so this holds only if the whole list is scored
    // before it is cut.
    EXPECT_EQ(ranked.front().label, "option 117");
}

TEST(CIPCFinder, KeepsTheTextButSearchesItLowerCased) {
    CIPCFinder finder;
    finder.setOptions(std::vector<std::string>{"Firefox Nightly", "  FireFox ", "fire", "ÉCOLE Été"});

    const auto results = finder.getResultsForQuery("firefox");
    ASSERT_EQ(results.size(), 4u);
    // Equal to the query once trimmed and lower-cased: the exact match wins.
    EXPECT_EQ(results[0].label, "  FireFox ");
    EXPECT_EQ(results[0].result->value(), "  FireFox ");
    ASSERT_EQ(results[0].result->fuzzables().size(), 1u);
    // The searched copy keeps its outer spaces; only the letter case differs from the option's
    // text.
    EXPECT_EQ(results[0].result->fuzzables()[0], "  firefox ");

    // Only ASCII letters change case; UTF-8 bytes are kept.
    const auto school = finder.getResultsForQuery("");
    EXPECT_EQ(school[3].result->value(), "ÉCOLE Été");
    // The capital É at the start stays while "COLE" becomes "cole": a byte-wise change that leaves
    // multi-byte letters whole.
    EXPECT_EQ(school[3].result->fuzzables()[0], "École Été");
}

TEST(CIPCFinder, AnEmptyOptionIsListedButRanksAfterEveryMatch) {
    CIPCFinder finder;
    finder.setOptions(std::vector<std::string>{"", "alpha", "", "alps"});

    EXPECT_EQ(labels(finder.getResultsForQuery("")), (std::vector<std::string>{"", "alpha", "", "alps"}));
    // "alps" passes "alpha" although it comes later in the list, so the score decides here. The
    // two empty options are kept and go last.
    EXPECT_EQ(labels(finder.getResultsForQuery("alp")), (std::vector<std::string>{"alps", "alpha", "", ""}));
}

TEST(CIPCFinder, ASecondListReplacesTheFirstWhileShownRowsStayValid) {
    CIPCFinder finder;
    finder.setOptions(std::vector<std::string>{"a", "b", "c"});
    const auto shown = finder.getResultsForQuery("");

    finder.setOptions(std::vector<std::string>{"x", "b"});
    EXPECT_EQ(finder.optionCount(), 2u);
    EXPECT_EQ(labels(finder.getResultsForQuery("")), (std::vector<std::string>{"x", "b"}));
    // Nothing matches "c" any more: both remaining options, in order.
    EXPECT_EQ(labels(finder.getResultsForQuery("c")), (std::vector<std::string>{"x", "b"}));

    // A row published before the change still owns its option.
    ASSERT_EQ(shown.size(), 3u);
    // `shown` was taken from the first list, which the finder has since replaced; "c" is not in
    // the new one.
    EXPECT_EQ(shown[2].result->value(), "c");
    EXPECT_EQ(shown[2].result->fuzzables()[0], "c");

    finder.setOptions(std::vector<std::string>{});
    EXPECT_TRUE(finder.getResultsForQuery("").empty());
    EXPECT_TRUE(finder.getResultsForQuery("a").empty());
}

TEST(CIPCFinder, TakesCStringsFromTheIPCServer) {
    CIPCFinder finder;
    std::string owned = "Owned";
    // The null pointer becomes an empty option instead of being left out, so the options after it
    // keep their places. The repeated "one" stays as well.
    finder.setOptions(std::vector<const char*>{"one", nullptr, owned.c_str(), "one"});
    // Overwrites the string behind the pointer passed above. "Owned" can still appear below only
    // if setOptions copied the text during the call.
    owned = "changed after the call";

    const auto results = finder.getResultsForQuery("");
    EXPECT_EQ(labels(results), (std::vector<std::string>{"one", "", "Owned", "one"}));
    EXPECT_EQ(results[2].result->fuzzables()[0], "owned");
}

TEST(CIPCFinder, RunOnlyLogsTheSelection) {
    CIPCFinder finder;
    finder.setOptions(std::vector<std::string>{"pick me"});
    const auto results = finder.getResultsForQuery("");
    ASSERT_EQ(results.size(), 1u);

    // A global switch, turned on just for this run and off again so that later tests do not log.
    // The capture surrounds run() alone, which makes the comparison cover its whole output.
    Log::verbose = true;
    testing::internal::CaptureStdout();
    results[0].result->run();
    const std::string out = testing::internal::GetCapturedStdout();
    Log::verbose = false;
    EXPECT_EQ(out, "[TRACE] Selected pick me\n");
}

TEST(CIPCFinder, QueriesAndNewListsFromTwoThreadsStayConsistent) {
    CIPCFinder finder;
    const auto big = numbered(300);
    // Set before the writer starts: a query that met a finder without options would return no
    // rows, a size the loop below does not accept.
    finder.setOptions(big);

    std::thread writer([&] {
        for (int i = 0; i < 40; ++i) {
            if (i % 2)
                finder.setOptions(big);
            else
                finder.setOptions(std::vector<const char*>{"solo"});
        }
    });
    for (int i = 0; i < 40; ++i) {
        // Just two sizes are right: 1 for the "solo" list, and 50 for the 300 options after the
        // cut.
        const auto results = finder.getResultsForQuery("option 1");
        // Every answer comes from one whole list, never from a mix of two.
        if (results.size() == 1)
            EXPECT_EQ(results[0].label, "solo");
        else
            EXPECT_EQ(results.size(), 50u);
    }
    // The writer uses `finder` and `big` by reference, so it has to end before they go out of
    // scope.
    writer.join();
}
