#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <unistd.h>

#include "query/FakeResult.hpp"
#include "query/FuzzyMatcher.hpp"
#include "query/RandomFuzzyInput.hpp"

using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::makeShared;

namespace {

using ResultList = std::vector<CSharedPointer<IFinderResult>>;

CSharedPointer<IFinderResult> result(std::vector<std::string> fuzzables, uint32_t frequency = 0,
                                     std::string value = {}) {
    return makeShared<CFakeResult>(makeFuzzables(fuzzables, true), frequency, std::move(value));
}

float rounded4(float v) {
    return std::round(v * 10000.0f) / 10000.0f;
}

} // namespace

// The documented worked values, to four decimals, in single precision.
TEST(FuzzyMatcher, WorkedValues) {
    struct SCase {
        const char* query;
        const char* candidate;
        uint32_t frequency;
        float expected;
    };
    const SCase cases[] = {
        {"fire", "firefox", 0, 0.8426f},                // prefix of the last word
        {"fire", "firefox", 9, 0.9978f},                // usage weight
        {"firefox", "firefox", 0, 3.0f},                // exact
        {"fox", "firefox", 0, 0.5965f},                 // substring
        {"fire fox", "firefox web browser", 0, 0.541f}, // inner prefix and substring averaged
        {"web", "firefox web browser", 0, 0.5273f},     // whole word
        {"frefox", "firefox", 0, 0.7961f},              // similarity only
        {"Fire", "firefox", 0, 0.8426f},                // ASCII case of the query does not matter
    };
    for (const auto& c : cases) {
        auto r = result({c.candidate}, c.frequency);
        EXPECT_FLOAT_EQ(rounded4(FuzzyMatcher::scoreResult(*r, c.query)), c.expected)
            << c.query << " / " << c.candidate;
    }
}

TEST(FuzzyMatcher, Partition) {
    using Ranges = std::vector<std::pair<size_t, size_t>>;
    EXPECT_EQ(FuzzyMatcher::partition(250, 4), (Ranges{{0, 62}, {62, 124}, {124, 186}, {186, 250}}));
    EXPECT_EQ(FuzzyMatcher::partition(101, 10).back(), (std::pair<size_t, size_t>{90, 101}));
    EXPECT_EQ(FuzzyMatcher::threadCount(4), 4u);
    EXPECT_EQ(FuzzyMatcher::threadCount(15), 10u);
    EXPECT_EQ(FuzzyMatcher::threadCount(0), 8u);
    EXPECT_EQ(FuzzyMatcher::threadCount(-1), 8u);
}

namespace {

ResultList results(const std::vector<std::vector<std::string>>& fuzzables) {
    ResultList out;
    for (const auto& f : fuzzables)
        out.push_back(result(f));
    return out;
}

std::vector<size_t> positions(const ResultList& input, const ResultList& output) {
    std::vector<size_t> out;
    for (const auto& r : output)
        out.push_back(static_cast<size_t>(std::find(input.begin(), input.end(), r) - input.begin()));
    return out;
}

} // namespace

TEST(FuzzyMatcher, SelectionRules) {
    struct SCase {
        const char* what;
        std::vector<std::vector<std::string>> fuzzables;
        std::string query;
        size_t max;
        std::vector<size_t> expected;
    };
    const SCase cases[] = {
        {"empty input", {}, "fire", 50, {}},
        {"zero maximum", {{"fire"}}, "fire", 0, {}},
        {"empty query keeps input order", {{"b"}, {"a"}, {"c"}}, "", 2, {0, 1}},
        {"empty query matches an empty or blank candidate exactly", {{"a"}, {" \t"}, {""}}, "", 3, {1, 2, 0}},
        {"white space only query", {{"a"}, {""}}, "  ", 2, {1, 0}},
        {"one unmatched word rejects", {{"zebra"}, {"firefox web"}}, "fire qqqq", 2, {0, 1}},
        {"ties in input order", {{"zz"}, {"firefox"}, {"firefox"}, {"fire"}}, "fire", 4, {3, 1, 2, 0}},
        {"non-matching fill after matching", {{"a"}, {"b"}, {"fox"}, {"c"}}, "fox", 3, {2, 0, 1}},
        {"best candidate string counts", {{"zzz", "firefox"}, {"fir"}}, "firefox", 2, {0, 1}},
        {"no candidate strings", {{}, {"x"}}, "x", 2, {1, 0}},
    };
    for (const auto& c : cases) {
        auto input = results(c.fuzzables);
        EXPECT_EQ(positions(input, fuzzySearch(input, c.query, c.max)), c.expected) << c.what;
    }
}

// Usage raises a match but never lifts a non-match: 0 stays 0 whatever the frequency.
TEST(FuzzyMatcher, FrequencyWeighsMatchesOnly) {
    ResultList input = {result({"firefox"}), result({"firefox"}, 5), result({"zzzz"}, 1000000)};
    EXPECT_EQ(positions(input, fuzzySearch(input, "fire", 3)), (std::vector<size_t>{1, 0, 2}));
    EXPECT_EQ(FuzzyMatcher::scoreResult(*input[2], "fire"), 0.0f);
}

// A pasted page of text against long names (a 100 KiB Name line, a long dmenu option): every
// pair used to cost seconds, holding the query worker and so every finder behind it.
TEST(FuzzyMatcher, HugeQueryAgainstHugeCandidatesReturnsPromptly) {
    ResultList input;
    for (int i = 0; i < 16; ++i)
        input.push_back(result({std::string(100 + i, 'a') + std::string(100000, 'b')}));
    input.push_back(result({"abc"}));
    const std::string query = std::string(32768, 'a') + std::string(32768, 'b');

    auto done = std::async(std::launch::async, [&] { return FuzzyMatcher::search(input, query, 50, 1); });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stdout, "a 64 KiB query against 100 KiB names did not return\n");
        std::fflush(nullptr);
        _exit(1);
    }
    EXPECT_EQ(done.get().size(), input.size());
}

// Lists from 101 entries on go through the scoring threads; the order must not change.
TEST(FuzzyMatcher, ParallelListKeepsOrder) {
    ResultList input;
    for (int i = 0; i < 250; ++i)
        input.push_back(result({i % 5 == 0 ? "firefox" : (i % 3 == 0 ? "fire" : "other")}));
    auto out = fuzzySearch(input, "fire", 50);
    ASSERT_EQ(out.size(), 50u);
    auto pos = positions(input, out);
    // "fire" (exact) entries first in input order, then "firefox" ones.
    std::vector<size_t> expected;
    for (size_t i = 0; i < 250 && expected.size() < 50; ++i)
        if (i % 5 != 0 && i % 3 == 0)
            expected.push_back(i);
    for (size_t i = 0; i < 250 && expected.size() < 50; ++i)
        if (i % 5 == 0)
            expected.push_back(i);
    EXPECT_EQ(pos, expected);
}

TEST(FuzzyMatcher, MakeFuzzables) {
    const std::vector<std::string> in = {"Fire FOX", "ÉCLAIR Ä", "", "Line\nTwo"};
    EXPECT_EQ(makeFuzzables(in, true), (std::vector<std::string>{"fire fox",
                                                                 "\xc3\x89"
                                                                 "clair \xc3\x84",
                                                                 "", "line\ntwo"}));
    EXPECT_EQ(makeFuzzables(in, false), in);
}

TEST(FuzzyMatcher, JaroWinkler) {
    struct SCase {
        const char* a;
        const char* b;
        float expected;
    };
    const SCase cases[] = {
        {"frefox", "firefox", 0.957143f}, // one common leading byte
        {"a", "a", 1.0f},                 // window 0 for two single bytes
        {"ab", "ba", 0.0f},               // window 0: no byte may move
        {"abc", "xyz", 0.0f},
        {"martha", "marhta", 0.961111f}, // one transposed pair, three common leading bytes
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FuzzyMatcher::jaroWinkler(c.a, c.b), c.expected, 1e-5f) << c.a << " / " << c.b;
}

// The scoring threads against the plain matcher: lists on both sides of the parallel threshold.
TEST(FuzzyMatcher, ParallelMatchesReference) {
    compareWithReference(
        7, 40, [](CTextGenerator& gen, int list) { return list % 4 == 0 ? gen.pick(101) : 101 + gen.pick(300); });
}

TEST(FuzzyMatcher, AnOvertakenSearchStopsAndOneThatIsNotRanksAsAlways) {
    ResultList list;
    for (int i = 0; i < 20000; ++i)
        list.push_back(result({"/usr/lib/python3/file" + std::to_string(i) + ".py"}));
    const auto plain = FuzzyMatcher::search(list, "file77", 50, 4);
    ASSERT_EQ(plain.size(), 50u);

    SMatchOptions current;
    std::atomic<int> asked{0};
    current.overtaken = [&asked] {
        ++asked;
        return false;
    };
    EXPECT_EQ(FuzzyMatcher::search(list, "file77", 50, 4, current), plain);
    EXPECT_GT(asked.load(), 1); // asked part by part, not once

    SMatchOptions overtaken;
    overtaken.overtaken = [] { return true; };
    EXPECT_TRUE(FuzzyMatcher::search(list, "file77", 50, 4, overtaken).empty());
    // A short list is ranked at once, with nobody to ask.
    const ResultList few(list.begin(), list.begin() + 50);
    EXPECT_EQ(FuzzyMatcher::search(few, "file7", 10, 4, overtaken).size(), 10u);
}
