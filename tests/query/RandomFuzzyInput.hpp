/*
 * Builds random candidate lists and queries and checks that the fast matcher agrees with the plain
 * reference on them. One seeded generator feeds list sizes, strings, frequencies, queries and
 * maxima in turn, so adding or reordering a draw changes the input that follows. Scores are
 * compared result by result before the whole ranking, so a wrong score shows up ahead of a wrong
 * order.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "query/FakeResult.hpp"
#include "query/FuzzyMatcher.hpp"
#include "query/FuzzyReference.hpp"

// Random text from a small vocabulary, so words repeat, share prefixes and nearly match;
// with multi-byte text, every white space byte, empty and blank strings, long words.
class CTextGenerator {
public:
    explicit CTextGenerator(uint32_t seed) : m_rng(seed) {}

    std::string word() {
        // The final e after \x9f is written \x65 because a hex escape swallows every hex digit
        // that follows it.
        static const char* const VOCABULARY[] = {
            "fire",
            "firefox",
            "fox",
            "web",
            "browser",
            "frefox",
            "files",
            "file",
            "manager",
            "terminal",
            "greek",
            "small",
            "letter",
            "alpha",
            "arrow",
            "right",
            "left",
            "rightwards",
            "a",
            "ab",
            "ba",
            "x",
            "\xc3\xa9t\xc3\xa9",
            "\xc3\x89t\xc3\xa9",
            "stra\xc3\x9f\x65",
            "\xe6\x97\xa5\xe6\x9c\xac",
            "\xf0\x9f\x98\x80",
            "Fire",
            "WEB",
            "zzz",
            "qqq",
            "martha",
            "marhta",
            "averyveryveryveryveryveryveryveryveryveryveryveryveryveryverylongwordbeyondsixtyfourbytes",
            "averyveryveryveryveryveryveryveryveryveryveryveryveryveryverylongwordbeyondsixtyfourbyte",
        };
        std::string w = VOCABULARY[pick(std::size(VOCABULARY))];
        switch (pick(6)) {
            case 0: // typo: drop a byte
                // One-byte words are left alone, so a typo never yields an empty word. The byte
                // dropped may be part of a multi-byte character, so invalid UTF-8 is also tried.
                if (w.size() > 1)
                    w.erase(pick(w.size()), 1);
                break;
            case 1: // typo: swap neighbours
                if (w.size() > 2) {
                    // Drawing from size - 1 keeps i + 1 inside the word: "fire" gives i from 0 to
                    // 2.
                    const size_t i = pick(w.size() - 1);
                    std::swap(w[i], w[i + 1]);
                }
                break;
            case 2: // typed so far
                // Keeps between one byte and the whole word: "fire" becomes "f", "fi", "fir" or
                // stays "fire".
                w.resize(1 + pick(w.size()));
                break;
            default: break;
        }
        return w;
    }

    std::string space() {
        static const char* const SPACES[] = {" ", " ", " ", "  ", "\t", "\n", "\v", "\f", "\r"};
        return SPACES[pick(std::size(SPACES))];
    }

    // One text in twelve is empty and one is blank; the others hold 1 to maxWords words, sometimes
    // with white space at either end. maxWords must be at least 1.
    std::string text(size_t maxWords) {
        switch (pick(12)) {
            case 0: return "";
            case 1: return space() + space();
            default: break;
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

    // Uniform over 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest size_t.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }

private:
    std::mt19937 m_rng;
};

// Compares floats more strictly than ==: 0.0f and -0.0f are equal as floats but differ here.
inline uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Compares the fast matcher with the reference over `lists` random lists of the sizes
// `size(gen)` gives, three queries each: every score to the bit, every output list. Half of
// the results offer their words split in advance.
template <typename SizeFn>
void compareWithReference(uint32_t seed, int lists, SizeFn size) {
    using Zudorozid::Memory::CSharedPointer;
    CTextGenerator gen(seed);
    // The repeated 0 leaves three draws in eight without a usage boost; the last value is the
    // uint32_t maximum, where the usage factor reaches about 2.77.
    const uint32_t FREQUENCIES[] = {0, 0, 0, 1, 2, 9, 511, 4294967295u};
    // Turns results into input indices, so entries with equal text stay distinct and a tie broken
    // in the wrong order is noticed.
    auto positions = [](const std::vector<CSharedPointer<IFinderResult>>& input,
                        const std::vector<CSharedPointer<IFinderResult>>& output) {
        std::vector<size_t> out;
        for (const auto& r : output)
            out.push_back(static_cast<size_t>(std::find(input.begin(), input.end(), r) - input.begin()));
        return out;
    };
    for (int list = 0; list < lists; ++list) {
        const size_t count = size(gen, list);
        std::vector<CSharedPointer<IFinderResult>> input;
        for (size_t i = 0; i < count; ++i) {
            std::vector<std::string> strings;
            for (size_t c = gen.pick(4); c > 0; --c)
                strings.push_back(gen.text(4));
            // Mostly lower-cased as the finders do, sometimes raw.
            auto fuzzables = makeFuzzables(strings, gen.pick(4) != 0);
            const uint32_t frequency = FREQUENCIES[gen.pick(std::size(FREQUENCIES))];
            input.push_back(std::make_shared<CFakeResult>(fuzzables, frequency, "", gen.pick(2) == 0));
        }
        for (int q = 0; q < 3; ++q) {
            const std::string query = gen.text(3);
            // One query in four takes a maximum from 0 to count + 1, covering no output and a
            // limit beyond the list. The + 2 also keeps the draw valid for an empty list.
            const size_t max = gen.pick(4) == 0 ? gen.pick(count + 2) : 50;
            for (const auto& r : input) {
                const float fast = FuzzyMatcher::scoreResult(*r, query);
                const float reference = FuzzyReference::scoreResult(*r, query);
                ASSERT_EQ(bitsOf(fast), bitsOf(reference))
                    << "query '" << query << "' candidate '" << (r->fuzzables().empty() ? "" : r->fuzzables()[0])
                    << "' fast " << fast << " reference " << reference;
            }
            // The reference is held to one thread, so long lists check the threaded ranking
            // against a sequential one.
            ASSERT_EQ(positions(input, fuzzySearch(input, query, max)),
                      positions(input, FuzzyReference::search(input, query, max, 1)))
                << "list " << list << " query '" << query << "'";
        }
    }
}
