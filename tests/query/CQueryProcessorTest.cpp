#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "core/CConfigManager.hpp"
#include "query/CMatchScope.hpp"
#include "query/CQueryProcessor.hpp"
#include "query/FakeResult.hpp"
#include "support/CTempDir.hpp"

using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::makeShared;
using namespace std::chrono_literals;

namespace {

constexpr auto TIMEOUT = 5s;

// Collects posted closures; the test thread plays the UI thread and runs them.
class CFakeTarget : public IQueryResultsTarget {
public:
    void postToUI(std::function<void()> fn) override {
        {
            std::lock_guard lock(m_mutex);
            m_posted.push_back(std::move(fn));
        }
        m_cv.notify_all();
    }
    bool updateResults(std::vector<SFinderResult>&& results) override {
        std::vector<std::string> labels;
        marks.clear();
        for (const auto& r : results) {
            labels.push_back(r.label);
            marks.push_back(r.marks);
        }
        delivered.push_back(labels);
        return activateOnNextUpdate && !results.empty();
    }
    void activateSelected() override { ++activations; }

    // The next posted closure, waiting for it; empty on time-out.
    std::function<void()> nextClosure() {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, TIMEOUT, [this] { return !m_posted.empty(); }))
            return {};
        auto fn = std::move(m_posted.front());
        m_posted.pop_front();
        return fn;
    }
    // Runs the next closure and returns what it delivered (nullopt when it dropped the list).
    std::optional<std::vector<std::string>> deliverNext() {
        auto fn = nextClosure();
        if (!fn) {
            ADD_FAILURE() << "no closure was posted";
            return std::nullopt;
        }
        const size_t before = delivered.size();
        fn();
        if (delivered.size() == before)
            return std::nullopt;
        return delivered.back();
    }

    std::vector<std::vector<std::string>> delivered;
    std::vector<std::vector<SMarkedRange>> marks; // of the last delivery, per row
    bool activateOnNextUpdate = false;
    int activations = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_posted;
};

// Answers with one row "<name>:<query>" and remembers what it was asked. With a gate, each
// call waits until the test opens it (or the time-out passes).
class CFakeFinder : public IFinder {
public:
    explicit CFakeFinder(std::string name, bool gated = false) : m_name(std::move(name)), m_gated(gated) {}

    bool marksMatches() const override { return m_name != "math"; }

    std::vector<SFinderResult> getResultsForQuery(const std::string& query) override {
        std::unique_lock lock(m_mutex);
        m_queries.push_back(query);
        m_options.push_back(CMatchScope::current());
        m_entered = true;
        m_cv.notify_all();
        if (m_gated) {
            m_cv.wait_for(lock, m_gateTimeout, [this] { return m_open; });
            m_open = false;
        }
        m_returned = true;
        SFinderResult r;
        r.label = m_name + ":" + query;
        r.result = makeShared<CFakeResult>(std::vector<std::string>{query});
        return {r};
    }

    bool waitEntered() {
        std::unique_lock lock(m_mutex);
        const bool ok = m_cv.wait_for(lock, TIMEOUT, [this] { return m_entered; });
        m_entered = false;
        return ok;
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_returned = false;
        m_cv.notify_all();
    }
    bool returned() {
        std::lock_guard lock(m_mutex);
        return m_returned;
    }
    std::vector<std::string> queries() {
        std::lock_guard lock(m_mutex);
        return m_queries;
    }
    // The matcher options in force during each call.
    std::vector<SMatchOptions> options() {
        std::lock_guard lock(m_mutex);
        return m_options;
    }
    void setGateTimeout(std::chrono::milliseconds t) { m_gateTimeout = t; }

private:
    std::string m_name;
    bool m_gated;
    std::chrono::milliseconds m_gateTimeout = TIMEOUT;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_queries;
    std::vector<SMatchOptions> m_options;
    bool m_entered = false, m_open = false, m_returned = false;
};

class QueryProcessor : public ::testing::Test {
protected:
    void SetUp() override { configure(""); }
    void TearDown() override { g_pConfigManager.reset(); }

    void configure(const std::string& text) {
        std::filesystem::create_directories(m_config.path() / "tessaly");
        std::ofstream(m_config.path() / "tessaly" / "tessaly.conf") << text;
        setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
        g_pConfigManager = makeShared<CConfigManager>();
        g_pConfigManager->reload();
    }

    // A processor with all four named finders, or those in `names`.
    std::unique_ptr<CQueryProcessor> makeProcessor(std::vector<std::string> names = {"desktop", "unicode", "math",
                                                                                     "font"}) {
        auto processor = std::make_unique<CQueryProcessor>();
        for (const auto& n : names)
            processor->registerFinder(n, finders.at(n).get());
        processor->setResultsTarget(target);
        return processor;
    }

    CTempDir m_config;
    CSharedPointer<CFakeTarget> target = makeShared<CFakeTarget>();
    std::map<std::string, std::unique_ptr<CFakeFinder>> finders = [] {
        std::map<std::string, std::unique_ptr<CFakeFinder>> m;
        for (const char* n : {"desktop", "unicode", "math", "font", "ipc"})
            m[n] = std::make_unique<CFakeFinder>(n);
        return m;
    }();
};

using Rows = std::vector<std::string>;

} // namespace

// Prefix, default and empty-text dispatch with the default settings and with changed ones.
TEST_F(QueryProcessor, DispatchTable) {
    struct SCase {
        const char* config;
        std::vector<std::string> registered;
        const char* text;
        Rows expected;
    };
    const std::vector<std::string> all = {"desktop", "unicode", "math", "font"};
    const SCase cases[] = {
        {"", all, "fire", {"desktop:fire"}},
        {"", all, "=1+1", {"math:1+1"}},
        {"", all, "=", {"math:"}}, // one byte: the finder gets the empty text
        {"", all, ".arrow", {"unicode:arrow"}},
        {"", all, "'mono", {"font:mono"}},
        {"", all, "==", {"math:="}}, // exactly one byte is removed
        {"", all, "", {}},           // show_apps_on_open is off by default
        {"general:show_apps_on_open = 1", all, "", {"desktop:"}},
        {"general:show_apps_on_open = 1\nfinders:default_finder = nope", all, "", {}},
        {"", {"desktop", "unicode", "math"}, "'mono", {}}, // prefix of a missing finder beats the default
        {"finders:default_finder = nope", all, "fire", {}},
        {"finders:default_finder = unicode", all, "fire", {"unicode:fire"}},
        {"finders:default_finder = Desktop", all, "fire", {}},          // names are case-sensitive
        {"finders:math_prefix = ab", all, "axyz", {"math:xyz"}},        // only the first byte of a setting
        {"finders:desktop_prefix = d", all, "dfire", {"desktop:fire"}}, // desktop prefix is checked first
        {"finders:unicode_prefix =", all, ".x", {"desktop:.x"}},        // an empty prefix never matches
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " / '" + c.text + "'");
        configure(c.config);
        target->delivered.clear();
        auto processor = makeProcessor(c.registered);
        processor->scheduleQuery(c.text);
        EXPECT_EQ(target->deliverNext(), std::optional<Rows>(c.expected));
    }
    EXPECT_EQ(finders["desktop"]->queries(), (Rows{"fire", "", "fire", ".x"}));
}

// Each finder call runs with the request's matcher options, read from the settings: hiding only
// for a non-empty text (after the prefix), other layouts only with a retyping hook and the
// setting on.
TEST_F(QueryProcessor, FinderCallsRunWithTheRequestsMatchOptions) {
    struct SCase {
        const char* config;
        bool hook;
        const char* text;
        bool hide, fold;
        Rows others;
    };
    const SCase cases[] = {
        {"", true, "fire", false, false, {"retyped:fire"}},
        {"", false, "fire", false, false, {}},
        {"general:match_other_layouts = 0", true, "fire", false, false, {}},
        {"general:hide_unmatched = 1\ngeneral:fold_diacritics = 1", true, "fire", true, true, {"retyped:fire"}},
        {"general:hide_unmatched = 1\ngeneral:show_apps_on_open = 1", true, "", false, false, {}},
        {"general:hide_unmatched = 1", true, "=", false, false, {}},
        {"general:hide_unmatched = 1", true, "=2", true, false, {"retyped:2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " / '" + c.text + "'");
        configure(c.config);
        for (const char* n : {"desktop", "unicode", "math", "font", "ipc"})
            finders[n] = std::make_unique<CFakeFinder>(n);
        auto processor = makeProcessor();
        if (c.hook)
            processor->setRetyping([](std::string_view text) { return Rows{"retyped:" + std::string(text)}; });
        processor->scheduleQuery(c.text);
        ASSERT_TRUE(target->deliverNext());
        std::vector<SMatchOptions> seen;
        for (const auto& [name, finder] : finders)
            for (const auto& o : finder->options())
                seen.push_back(o);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].hideUnmatched, c.hide);
        EXPECT_EQ(seen[0].foldDiacritics, c.fold);
        EXPECT_EQ(seen[0].otherLayoutTexts, c.others);
    }
}

// The published rows carry what the text given to the finder (after its prefix) matched in
// their labels, with the request's options; a finder that does not rank by matching, and the
// empty text, mark nothing.
TEST_F(QueryProcessor, PublishedRowsCarryTheMarksOfTheFindersText) {
    configure("general:fold_diacritics = 1\ngeneral:show_apps_on_open = 1");
    auto processor = makeProcessor();
    struct SCase {
        const char* text;
        std::vector<SMarkedRange> marks;
    };
    const SCase cases[] = {
        {"desk", {{0, 4}}},    // "desktop:desk": the first word that starts with it
        {"'font", {{0, 4}}},   // "font:font": the prefix is not part of the text
        {"=4", {}},            // "math:4": not ranked by matching
        {"", {}},              // "desktop:"
        {"DESKTOP", {{0, 7}}}, // "desktop:DESKTOP": case is ignored
    };
    for (const auto& c : cases) {
        processor->scheduleQuery(c.text);
        ASSERT_TRUE(target->deliverNext()) << c.text;
        ASSERT_EQ(target->marks.size(), 1u) << c.text;
        EXPECT_EQ(target->marks[0], c.marks) << c.text;
    }
}

TEST_F(QueryProcessor, OverrideAndForcedFinders) {
    configure("general:show_apps_on_open = 0");
    auto processor = makeProcessor();
    auto expectRows = [&](const std::string& text, const Rows& rows) {
        processor->scheduleQuery(text);
        EXPECT_EQ(target->deliverNext(), std::optional<Rows>(rows)) << text;
    };

    processor->setOverrideFinder(finders["ipc"].get());
    expectRows("=1", {"ipc:=1"}); // a prefix goes whole to the override finder
    expectRows("", {"ipc:"});     // show_apps_on_open is not consulted
    processor->setForcedFinder("math");
    expectRows("fire", {"ipc:fire"}); // the override wins over the forced finder
    processor->setOverrideFinder(nullptr);
    expectRows("fire", {"math:fire"});
    expectRows("'x", {"math:'x"});
    expectRows("", {"math:"});
    processor->setForcedFinder("bogus"); // clears it
    expectRows("=1", {"math:1"});
    expectRows("fire", {"desktop:fire"});
    processor->setForcedFinder("unicode");
    processor->setForcedFinder(""); // the empty name clears it too
    expectRows("fire", {"desktop:fire"});

    EXPECT_EQ(processor->finderByName("font"), finders["font"].get());
    EXPECT_EQ(processor->finderByName("ipc"), nullptr);
    EXPECT_EQ(processor->finderByName(""), nullptr);
}

// Two requests while the worker is busy: only the newest runs, and the busy one's results
// are dropped on the UI thread.
TEST_F(QueryProcessor, OnlyTheNewestRequestRuns) {
    CFakeFinder gated("gated", true);
    auto processor = makeProcessor();
    processor->registerFinder("desktop", &gated);
    processor->setForcedFinder("desktop");

    processor->scheduleQuery("a");
    ASSERT_TRUE(gated.waitEntered());
    processor->scheduleQuery("b");
    processor->scheduleQuery("c");
    gated.open();
    EXPECT_EQ(target->deliverNext(), std::nullopt); // "a" was overtaken
    ASSERT_TRUE(gated.waitEntered());
    gated.open();
    EXPECT_EQ(target->deliverNext(), std::optional<Rows>(Rows{"gated:c"}));
    EXPECT_EQ(gated.queries(), (Rows{"a", "c"}));
}

// Changing the finders discards the pending request and makes the running one stale.
TEST_F(QueryProcessor, FinderChangesMakeRequestsStale) {
    CFakeFinder gated("gated", true);
    auto processor = makeProcessor();
    processor->setOverrideFinder(&gated);

    processor->scheduleQuery("running");
    ASSERT_TRUE(gated.waitEntered());
    processor->scheduleQuery("pending");
    processor->setOverrideFinder(nullptr); // the window closes
    gated.open();
    EXPECT_EQ(target->deliverNext(), std::nullopt);

    processor->setOverrideFinder(&gated);
    processor->scheduleQuery("busy");
    ASSERT_TRUE(gated.waitEntered());
    processor->scheduleQuery("next");
    processor->setForcedFinder("math"); // discards "next" before it runs
    gated.open();
    EXPECT_EQ(target->deliverNext(), std::nullopt);

    processor->setOverrideFinder(nullptr);
    processor->scheduleQuery("=2");
    EXPECT_EQ(target->deliverNext(), std::optional<Rows>(Rows{"math:=2"}));
    EXPECT_EQ(gated.queries(), (Rows{"running", "busy"}));
    EXPECT_TRUE(finders["desktop"]->queries().empty());
}

// A delivered list is stale once a newer request exists, even if no finder is running.
TEST_F(QueryProcessor, StaleBeforeDelivery) {
    auto processor = makeProcessor();
    processor->scheduleQuery("one");
    auto first = target->nextClosure();
    ASSERT_TRUE(first);
    processor->scheduleQuery("two");
    first();
    EXPECT_TRUE(target->delivered.empty());
    EXPECT_EQ(target->deliverNext(), std::optional<Rows>(Rows{"desktop:two"}));
}

// A stale closure must not wait for a finder call in progress (a long calculation): the finder
// here blocks until released, for seconds at most; the closure has to be done while it still
// blocks.
TEST_F(QueryProcessor, StaleClosureDoesNotWaitForRunningFinder) {
    CFakeFinder slow("slow", true);
    auto processor = makeProcessor();
    processor->registerFinder("unicode", &slow);

    processor->scheduleQuery("fire");
    auto stale = target->nextClosure();
    ASSERT_TRUE(stale);
    processor->scheduleQuery(".arrow");
    ASSERT_TRUE(slow.waitEntered());
    stale();
    EXPECT_FALSE(slow.returned()) << "the closure waited for the running finder";
    EXPECT_TRUE(target->delivered.empty());
    slow.open();
    EXPECT_EQ(target->deliverNext(), std::optional<Rows>(Rows{"slow:arrow"}));
}

TEST_F(QueryProcessor, DeferredActivation) {
    auto processor = makeProcessor();
    target->activateOnNextUpdate = true;
    processor->scheduleQuery("fire");
    EXPECT_TRUE(target->deliverNext());
    EXPECT_EQ(target->activations, 1);
    processor->scheduleQuery(""); // an empty list never activates
    EXPECT_EQ(target->deliverNext(), std::optional<Rows>(Rows{}));
    EXPECT_EQ(target->activations, 1);
}

// Without a target, or once it is gone, results are dropped and nothing is posted.
TEST_F(QueryProcessor, NoTargetDropsResults) {
    CFakeFinder gated("gated", true);
    auto processor = makeProcessor();
    processor->setOverrideFinder(&gated);
    processor->setResultsTarget({});
    processor->scheduleQuery("lost");
    ASSERT_TRUE(gated.waitEntered());
    gated.open();
    processor->scheduleQuery("barrier");
    ASSERT_TRUE(gated.waitEntered()); // "lost" is published (or dropped) by now
    processor->setResultsTarget(target);
    gated.open();
    EXPECT_EQ(target->deliverNext(), std::optional<Rows>(Rows{"gated:barrier"})); // nothing came before

    processor->setOverrideFinder(nullptr);
    processor->scheduleQuery("kept");
    auto closure = target->nextClosure();
    ASSERT_TRUE(closure);
    processor->setResultsTarget({}); // the window went away before the closure ran
    closure();
    EXPECT_EQ(target->delivered.size(), 1u);
}

// Shutdown finishes the call in progress, never runs the pending request, and joins. The
// running call ends by itself after a second, which leaves the destructor ample time to raise
// its exit flag first (nothing outside can see that flag).
TEST_F(QueryProcessor, ShutdownJoinsAndDropsPending) {
    CFakeFinder gated("gated", true);
    gated.setGateTimeout(1000ms);
    auto processor = makeProcessor();
    processor->setOverrideFinder(&gated);
    processor->scheduleQuery("running");
    ASSERT_TRUE(gated.waitEntered());
    processor->scheduleQuery("pending");

    std::thread destroyer([&] { processor.reset(); });
    destroyer.join();
    EXPECT_TRUE(gated.returned());
    EXPECT_EQ(gated.queries(), (Rows{"running"}));
}

TEST(QueryProcessorGlobal, CreatedDuringStaticInitialisation) {
    EXPECT_TRUE(g_pQueryProcessor);
}
