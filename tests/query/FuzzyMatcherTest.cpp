#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "query/FakeResult.hpp"
#include "query/FuzzyMatcher.hpp"
#include "query/FuzzyReference.hpp"

using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::makeShared;

namespace {

using ResultList = std::vector<CSharedPointer<IFinderResult>>;

CSharedPointer<IFinderResult> result(std::vector<std::string> fuzzables, uint32_t frequency = 0, std::string value = {}) {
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
        {"fire", "firefox", 0, 0.8426f},          // prefix of the last word
        {"fire", "firefox", 9, 0.9978f},          // usage weight
        {"firefox", "firefox", 0, 3.0f},          // exact
        {"fox", "firefox", 0, 0.5965f},           // substring
        {"fire fox", "firefox web browser", 0, 0.541f}, // inner prefix and substring averaged
        {"web", "firefox web browser", 0, 0.5273f},     // whole word
        {"frefox", "firefox", 0, 0.7961f},        // similarity only
        {"Fire", "firefox", 0, 0.8426f},          // ASCII case of the query does not matter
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
    EXPECT_EQ(makeFuzzables(in, true), (std::vector<std::string>{"fire fox", "\xc3\x89" "clair \xc3\x84", "", "line\ntwo"}));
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
        {"martha", "marhta", 0.961111f},  // one transposed pair, three common leading bytes
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FuzzyMatcher::jaroWinkler(c.a, c.b), c.expected, 1e-5f) << c.a << " / " << c.b;
}

namespace {

// Random text from a small vocabulary, so words repeat, share prefixes and nearly match;
// with multi-byte text, every white space byte, empty and blank strings, long words.
class CTextGenerator {
public:
    explicit CTextGenerator(uint32_t seed) : m_rng(seed) {}

    std::string word() {
        static const char* const VOCABULARY[] = {
            "fire", "firefox", "fox", "web", "browser", "frefox", "files", "file", "manager", "terminal",
            "greek", "small", "letter", "alpha", "arrow", "right", "left", "rightwards", "a", "ab", "ba",
            "x", "\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9", "stra\xc3\x9f" "e", "\xe6\x97\xa5\xe6\x9c\xac",
            "\xf0\x9f\x98\x80", "Fire", "WEB", "zzz", "qqq", "martha", "marhta",
            "averyveryveryveryveryveryveryveryveryveryveryveryveryveryverylongwordbeyondsixtyfourbytes",
            "averyveryveryveryveryveryveryveryveryveryveryveryveryveryverylongwordbeyondsixtyfourbyte",
        };
        std::string w = VOCABULARY[pick(std::size(VOCABULARY))];
        switch (pick(6)) {
        case 0: // typo: drop a byte
            if (w.size() > 1)
                w.erase(pick(w.size()), 1);
            break;
        case 1: // typo: swap neighbours
            if (w.size() > 2) {
                const size_t i = pick(w.size() - 1);
                std::swap(w[i], w[i + 1]);
            }
            break;
        case 2: // typed so far
            w.resize(1 + pick(w.size()));
            break;
        default:
            break;
        }
        return w;
    }

    std::string space() {
        static const char* const SPACES[] = {" ", " ", " ", "  ", "\t", "\n", "\v", "\f", "\r"};
        return SPACES[pick(std::size(SPACES))];
    }

    std::string text(size_t maxWords) {
        switch (pick(12)) {
        case 0:
            return "";
        case 1:
            return space() + space();
        default:
            break;
        }
        std::string t = pick(5) == 0 ? space() : "";
        const size_t words = 1 + pick(maxWords);
        for (size_t i = 0; i < words; ++i) {
            if (i > 0)
                t += space();
            t += word();
        }
        if (pick(5) == 0)
            t += space();
        return t;
    }

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }

private:
    std::mt19937 m_rng;
};

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

} // namespace

// The fast matcher against the plain one on random lists and queries: every score equal to
// the bit, every output list equal, on both sides of the parallel threshold.
TEST(FuzzyMatcher, MatchesReferenceOnRandomInput) {
    CTextGenerator gen(20261218);
    const uint32_t FREQUENCIES[] = {0, 0, 0, 1, 2, 9, 511, 4294967295u};
    for (int list = 0; list < 1500; ++list) {
        const size_t size = list % 10 == 0 ? 100 + gen.pick(200) : gen.pick(30);
        ResultList input;
        for (size_t i = 0; i < size; ++i) {
            std::vector<std::string> strings;
            for (size_t c = gen.pick(4); c > 0; --c)
                strings.push_back(gen.text(4));
            // Mostly lower-cased as the finders do, sometimes raw.
            auto fuzzables = makeFuzzables(strings, gen.pick(4) != 0);
            input.push_back(makeShared<CFakeResult>(fuzzables, FREQUENCIES[gen.pick(std::size(FREQUENCIES))]));
        }
        for (int q = 0; q < 3; ++q) {
            const std::string query = gen.text(3);
            const size_t max = gen.pick(4) == 0 ? gen.pick(size + 2) : 50;
            for (const auto& r : input) {
                const float fast = FuzzyMatcher::scoreResult(*r, query);
                const float reference = FuzzyReference::scoreResult(*r, query);
                ASSERT_EQ(bitsOf(fast), bitsOf(reference))
                    << "query '" << query << "' candidate '" << (r->fuzzables().empty() ? "" : r->fuzzables()[0])
                    << "' fast " << fast << " reference " << reference;
            }
            ASSERT_EQ(positions(input, fuzzySearch(input, query, max)),
                      positions(input, FuzzyReference::search(input, query, max)))
                << "list " << list << " query '" << query << "'";
        }
    }
}
