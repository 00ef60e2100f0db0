#include <gtest/gtest.h>

#include <cmath>

#include "query/FakeResult.hpp"
#include "query/FuzzyMatcher.hpp"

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
