#include <gtest/gtest.h>

#include "query/RandomFuzzyInput.hpp"

// The fast matcher against the plain one on thousands of random lists and queries: multi-byte
// text, every white space byte, empty and blank strings, repeated and long words, frequencies
// up to the largest; mostly short lists, every tenth one long enough for the scoring threads.
TEST(FuzzyReference, FastMatcherEqualsReference) {
    compareWithReference(20261218, 1500, [](CTextGenerator& gen, int list) {
        return list % 10 == 0 ? 100 + gen.pick(200) : gen.pick(30);
    });
}
