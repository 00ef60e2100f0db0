/*
 * Checks the finder's character table against ICU's own data, then the rows built from it and the
 * use counts that picking raises. The fixture builds one finder for the suite, with XDG_DATA_HOME
 * pointing at a scratch directory so that the cache file starts out of reach of the user's own.
 * Counts raised in one test stay for the later ones, which is why the picking test compares with
 * values read at its start. The last test stands outside the fixture, because it needs a cache
 * file written before its finder exists.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "finders/CUnicodeFinder.hpp"
#include "finders/FinderTestSupport.hpp"
#include "query/FuzzyMatcher.hpp"

using namespace FinderTest;

namespace {

// One table for the whole suite (building it is the expensive part), with its usage cache in
// a directory of its own.
class UnicodeFinderTest : public testing::Test {
protected:
    // The variable is set before the finder is created and initialised, so that its cache path
    // resolves inside the scratch directory.
    static void SetUpTestSuite() {
        s_dataHome = new CTempDir();
        setenv("XDG_DATA_HOME", s_dataHome->path().c_str(), 1);
        s_finder = new CUnicodeFinder();
        s_finder->init();
    }
    static void TearDownTestSuite() {
        // The finder goes first, while the directory holding its cache file still exists.
        delete s_finder;
        delete s_dataHome;
        unsetenv("XDG_DATA_HOME");
    }

    // Scans the whole table and returns the entry's own address, so tests can check that a row
    // refers to that very entry. The result is null for a code point the table leaves out.
    static const CUnicodeEntry* find(char32_t codePoint) {
        for (const auto& entry : s_finder->characters())
            if (entry.codePoint() == codePoint)
                return &entry;
        return nullptr;
    }

    static std::string cacheFile() { return readFile(s_finder->cache()->path()); }

    static inline CTempDir* s_dataHome = nullptr;
    static inline CUnicodeFinder* s_finder = nullptr;
};

} // namespace

TEST_F(UnicodeFinderTest, HoldsExactlyTheNamedCharactersOutsidePrivateUseAndSurrogates) {
    // Asked code point by code point, the slow way.
    std::vector<std::pair<char32_t, std::string>> expected;
    // The bound is one past U+10FFFF, the last code point.
    for (UChar32 c = 0; c < 0x110000; ++c) {
        const int8_t category = u_charType(c);
        if ((c >= 0xD800 && c <= 0xDFFF) || category == U_UNASSIGNED || category == U_PRIVATE_USE_CHAR ||
            category == U_SURROGATE)
            continue;
        char name[256];
        UErrorCode error = U_ZERO_ERROR;
        // The extended choice also names characters that have no name of their own, such as
        // <control-0007>.
        const int32_t length = u_charName(c, U_EXTENDED_CHAR_NAME, name, sizeof name, &error);
        if (U_FAILURE(error) || length <= 0)
            continue;
        std::string lower(name, static_cast<size_t>(length));
        // The cast to unsigned char matters because std::tolower is undefined for negative values
        // other than EOF.
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        expected.emplace_back(static_cast<char32_t>(c), std::move(lower));
    }

    const auto table = s_finder->characters();
    // A fatal check, because the loop below indexes both lists with the same i. Comparing them
    // place by place also requires the table to be in code point order.
    ASSERT_EQ(table.size(), expected.size());
    EXPECT_GT(table.size(), 100'000u);
    for (size_t i = 0; i < table.size(); ++i) {
        ASSERT_EQ(table[i].codePoint(), expected[i].first) << "at " << i;
        // The UTF-8 length depends on the code point: 1 byte for U+0024, 2 for U+00E9, 3 for
        // U+20AC and 4 for U+1F600.
        ASSERT_EQ(table[i].value().size(), size_t(U8_LENGTH(expected[i].first))) << "at " << i;
        ASSERT_EQ(table[i].fuzzables().size(), 1u);
        ASSERT_EQ(table[i].fuzzables()[0], expected[i].second) << "at U+" << std::hex << int(expected[i].first);
        ASSERT_EQ(table[i].type(), 1);
    }
}

TEST_F(UnicodeFinderTest, LabelsAndSearchStringsOfLettersAndControlCharacters) {
    struct SCase {
        char32_t codePoint;
        std::string character;
        std::string label;
        std::string search;
        bool searched; // ranking the whole table is slow in debug builds: only some cases
    };
    const SCase cases[] = {
        {0xE9, "é", "é -> LATIN SMALL LETTER E WITH ACUTE", "latin small letter e with acute", true},
        {0x07, "\a", "\a -> <CONTROL-0007>", "<control-0007>", false},
        {0x20AC, "€", "€ -> EURO SIGN", "euro sign", false},
        {0x1F600, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80 -> GRINNING FACE", "grinning face", false},
        {0x4E00, "一", "一 -> CJK UNIFIED IDEOGRAPH-4E00", "cjk unified ideograph-4e00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CUnicodeEntry* entry = find(c.codePoint);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->value(), c.character);
        EXPECT_EQ(entry->fuzzables()[0], c.search);
        // The label is rebuilt from value and name: the name keeps its capitals while the search
        // string is lower case.
        EXPECT_EQ(std::string(entry->value()) + " -> " + entry->name(), c.label);
        if (!c.searched)
            continue;

        // Searching its full name puts it first (exact match), with the row's label.
        const auto results = s_finder->getResultsForQuery(c.search);
        // The table has over 100,000 entries, but a query gives 50 rows.
        ASSERT_EQ(results.size(), 50u);
        EXPECT_EQ(results[0].label, c.label);
        EXPECT_EQ(results[0].result.get(), entry);
        EXPECT_FALSE(results[0].hasIcon);
        EXPECT_TRUE(results[0].icon.empty());
        EXPECT_FALSE(results[0].fontFamily.has_value());
    }
    EXPECT_EQ(find(0xD800), nullptr); // surrogate
    EXPECT_EQ(find(0xE000), nullptr); // private use
    EXPECT_EQ(find(0x0378), nullptr); // unassigned
    // The last code point is a noncharacter, which ICU reports as unassigned.
    EXPECT_EQ(find(0x10FFFF), nullptr);
}

TEST_F(UnicodeFinderTest, EmptyQueryListsTheTableFromUPlus0000) {
    const auto results = s_finder->getResultsForQuery("");
    ASSERT_EQ(results.size(), 50u);
    // Row number and code point agree because U+0000 to U+0031 are all in the table, without a
    // gap.
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(static_cast<const CUnicodeEntry*>(results[i].result.get())->codePoint(), i);
    // The length is given because the text begins with a NUL, which would otherwise end it at
    // once: 1 byte, 4 for the arrow and its spaces, 14 for the name.
    EXPECT_EQ(results[0].label, std::string("\0 -> <CONTROL-0000>", 19));
    EXPECT_EQ(results[7].label, "\a -> <CONTROL-0007>");
    EXPECT_EQ(results[0x20].label, "  -> SPACE");
    EXPECT_EQ(results[49].label, "1 -> DIGIT ONE");
}

TEST_F(UnicodeFinderTest, PickingCountsTheUseRanksHigherAndCopiesTheCharacterAlone) {
    // NUMBER SIGN and DOLLAR SIGN score the same for this query until the dollar is picked.
    // (Scored one by one: ranking the whole table takes seconds in sanitizer builds.)
    const std::string query = "sign";
    const CUnicodeEntry* a = find('#');
    const CUnicodeEntry* b = find('$');
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Equal counts are a precondition: the score comparison at the end shows the effect of use
    // only if both start level.
    ASSERT_EQ(a->frequency(), b->frequency());
    EXPECT_EQ(FuzzyMatcher::scoreResult(*a, query), FuzzyMatcher::scoreResult(*b, query));

    const uint32_t start = b->frequency();
    const std::string linesBefore = cacheFile();
    // Through a published row, as the window does it.
    const auto rows = s_finder->getResultsForQuery("");
    // With an empty query the row index is the code point, and '$' is 36, within the 50 rows.
    ASSERT_EQ(rows['$'].result.get(), b);

    CFakeWlCopy wlCopy;
    rows['$'].result->run();
    EXPECT_EQ(wlCopy.nextCall(), (SCopyCall{{}, "$"}));
    // Each pick appends a line of its own, so the file holds one line per use and not a total.
    EXPECT_EQ(cacheFile(), linesBefore + "$\n");

    rows['$'].result->run();
    EXPECT_EQ(wlCopy.nextCall(), (SCopyCall{{}, "$"}));
    EXPECT_EQ(cacheFile(), linesBefore + "$\n$\n");

    // The entry in the table and the cache must both have moved by the two picks.
    EXPECT_EQ(b->frequency(), start + 2);
    EXPECT_EQ(s_finder->cache()->getCount("$"), start + 2);
    EXPECT_GT(FuzzyMatcher::scoreResult(*b, query), FuzzyMatcher::scoreResult(*a, query));
}

TEST(CUnicodeFinder, ReadsEarlierUsesFromTheCacheFile) {
    CTempDir dataHome;
    std::filesystem::create_directories(dataHome.path() / "tessaly");
    // The temporary stream closes at the end of this statement, so the lines are on disk before
    // the finder reads them. They hold é twice and x once, hence the counts 2 and 1 below, and 0
    // for a.
    std::ofstream(dataHome.path() / "tessaly" / "unicode.cache") << "é\nx\né\n";
    setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);

    CUnicodeFinder finder;
    // The first use builds the table, init() or not.
    EXPECT_FALSE(finder.getResultsForQuery("x").empty());
    // By now the query has built the table, so the counts read below no longer depend on the
    // variable.
    unsetenv("XDG_DATA_HOME");

    uint32_t picked = 0, x = 0, a = 0;
    for (const auto& entry : finder.characters()) {
        if (entry.codePoint() == 0xE9)
            picked = entry.frequency();
        else if (entry.codePoint() == 'x')
            x = entry.frequency();
        else if (entry.codePoint() == 'a')
            a = entry.frequency();
    }
    EXPECT_EQ(picked, 2u);
    EXPECT_EQ(x, 1u);
    EXPECT_EQ(a, 0u);
}
