#include <gtest/gtest.h>

#include "query/CMatchScope.hpp"
#include "query/DiacriticFolding.hpp"
#include "query/RandomFuzzyInput.hpp"

using Zudorozid::Memory::CSharedPointer;

namespace {

using CList = std::vector<CSharedPointer<IFinderResult>>;

CList makeList(const std::vector<std::string>& names) {
    CList list;
    for (const auto& name : names)
        list.push_back(std::make_shared<CFakeResult>(makeFuzzables({name}, true), 0, name));
    return list;
}

std::vector<std::string> valuesOf(const CList& results) {
    std::vector<std::string> out;
    for (const auto& r : results)
        out.emplace_back(r->value());
    return out;
}

// The ranking with options written the plain way: every text (as typed, the other layouts',
// their folded forms) against every candidate string (and with folding the folded ones),
// each pair scored by the reference matcher, the best kept.
float referenceScore(const IFinderResult& result, const std::string& query, const SMatchOptions& options) {
    std::vector<std::string> texts = {query};
    texts.insert(texts.end(), options.otherLayoutTexts.begin(), options.otherLayoutTexts.end());
    std::vector<std::string> candidates(result.fuzzables().begin(), result.fuzzables().end());
    if (options.foldDiacritics) {
        for (size_t i = 0, n = texts.size(); i < n; ++i)
            texts.push_back(DiacriticFolding::fold(texts[i]));
        for (auto& folded : DiacriticFolding::foldedForms(result.fuzzables()))
            candidates.push_back(std::move(folded));
    }
    const float usage = 1.0f + FuzzyReference::USAGE_WEIGHT * std::log1p(static_cast<float>(result.frequency()));
    float best = 0.0f;
    for (const auto& t : texts)
        for (const auto& c : candidates)
            best = std::max(best, FuzzyReference::scoreCandidate(c, t, Zudorozid::String::toLowerAscii(t), usage));
    return best;
}

bool allAscii(const IFinderResult& r, const std::string& query) {
    if (!DiacriticFolding::isAscii(query))
        return false;
    for (auto s : r.fuzzables())
        if (!DiacriticFolding::isAscii(s))
            return false;
    return true;
}

} // namespace

// Case folds fully, marks go after decomposition, stroked letters become plain; ASCII is only
// lower-cased, and scripts without accents stay as they are.
TEST(DiacriticFolding, FoldsCaseMarksAndStrokedLetters) {
    const std::pair<const char*, const char*> cases[] = {
        {"Zażółć gęślą jaźń", "zazolc gesla jazn"},
        {"Straße", "strasse"},
        {"ÉTÉ", "ete"},
        {"Łódź", "lodz"},
        {"Ørsted Ærø", "orsted aero"},
        {"İstanbul", "istanbul"}, // the capital's fold brings a combining dot: dropped too
        {"ﬁle", "file"},          // compatibility decomposition
        {"Firefox Web", "firefox web"},
        {"日本語", "日本語"},
        {"Привет", "привет"},
        {"", ""},
    };
    for (const auto& [text, folded] : cases)
        EXPECT_EQ(DiacriticFolding::fold(text), folded) << text;

    // Latin text folds through a table of single characters; text with anything beyond goes to
    // ICU whole. Both roads agree on every character of the table.
    std::string latin;
    for (char32_t c = 1; c < 0x250; ++c) {
        if (c < 0x80) {
            latin += static_cast<char>(c);
        } else {
            latin += static_cast<char>(0xC0 | (c >> 6));
            latin += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    EXPECT_EQ(DiacriticFolding::fold(latin + "ա"), DiacriticFolding::fold(latin) + "ա");
    EXPECT_EQ(DiacriticFolding::fold("e\xcc\x81t\xc3\xa9"), "ete"); // a combining accent, and a precomposed one

    const std::string_view strings[] = {"plain ascii", "zażółć", "日本"};
    EXPECT_EQ(DiacriticFolding::foldedForms(strings), std::vector<std::string>{"zazolc"});
}

// "zazolc" finds "Zażółć gęślą jaźń" only with folding; the typed accented text still finds it.
TEST(FoldedMatching, FindsAccentedNamesByTheirPlainLetters) {
    const CList list = makeList({"Terminal", "Zażółć gęślą jaźń", "Zazen"});
    SMatchOptions fold;
    fold.foldDiacritics = true;
    EXPECT_EQ(FuzzyMatcher::scoreResult(*list[1], "zazolc"), 0.0f);
    EXPECT_GT(FuzzyMatcher::scoreResult(*list[1], "zazolc", fold), 0.0f);
    EXPECT_EQ(valuesOf(FuzzyMatcher::search(list, "zazolc gesla", 1, 1, fold)),
              std::vector<std::string>{"Zażółć gęślą jaźń"});
    EXPECT_EQ(valuesOf(FuzzyMatcher::search(list, "ZAŻÓŁĆ", 1, 1, fold)),
              std::vector<std::string>{"Zażółć gęślą jaźń"});
}

// On the reference's random lists, with folding and an extra text: every score is the best of
// the reference's pairs, and an ASCII candidate against an ASCII text scores exactly as
// without any option.
TEST(FoldedMatching, EqualsTheReferenceAndLeavesAsciiScoresUnchanged) {
    CTextGenerator gen(20261219);
    size_t asciiChecked = 0;
    for (int list = 0; list < 400; ++list) {
        const size_t count = gen.pick(20);
        CList input;
        for (size_t i = 0; i < count; ++i) {
            std::vector<std::string> strings;
            for (size_t c = gen.pick(4); c > 0; --c)
                strings.push_back(gen.text(4));
            input.push_back(std::make_shared<CFakeResult>(makeFuzzables(strings, true), gen.pick(3) == 0 ? 9 : 0, "",
                                                          gen.pick(2) == 0));
        }
        for (int q = 0; q < 3; ++q) {
            const std::string query = gen.text(3);
            SMatchOptions options;
            options.foldDiacritics = true;
            if (gen.pick(3) == 0)
                options.otherLayoutTexts.push_back(gen.text(2));
            for (const auto& r : input) {
                const float fast = FuzzyMatcher::scoreResult(*r, query, options);
                ASSERT_EQ(bitsOf(fast), bitsOf(referenceScore(*r, query, options))) << "query '" << query << "'";
                if (options.otherLayoutTexts.empty() && allAscii(*r, query)) {
                    ASSERT_EQ(bitsOf(fast), bitsOf(FuzzyReference::scoreResult(*r, query))) << query;
                    ++asciiChecked;
                }
            }
        }
    }
    EXPECT_GT(asciiChecked, 500u);
}

// The text typed with the wrong layout active, retyped for the other one, finds what was meant
// and scores as the retyped text alone would.
TEST(OtherLayouts, AResultScoresItsBestOverTheRetypedTexts) {
    const CList list = makeList({"Terminal", "Firefox", "Files"});
    SMatchOptions options;
    options.otherLayoutTexts = {"firefox"};
    EXPECT_EQ(FuzzyMatcher::scoreResult(*list[1], "ашкуащч"), 0.0f);
    EXPECT_EQ(FuzzyMatcher::scoreResult(*list[1], "ашкуащч", options), FuzzyMatcher::scoreResult(*list[1], "firefox"));
    EXPECT_EQ(valuesOf(FuzzyMatcher::search(list, "ашкуащч", 1, 1, options)), std::vector<std::string>{"Firefox"});
}

// Hidden unmatched results: only the matches come back, none at all when nothing matches;
// without the option the list is filled up as always.
TEST(HideUnmatched, ReturnsOnlyTheResultsThatMatch) {
    const CList list = makeList({"Terminal", "Firefox", "Files", "Calculator"});
    SMatchOptions hide;
    hide.hideUnmatched = true;
    EXPECT_EQ(valuesOf(FuzzyMatcher::search(list, "firef", 50, 1, hide)), std::vector<std::string>{"Firefox"});
    EXPECT_TRUE(FuzzyMatcher::search(list, "qqqq", 50, 1, hide).empty());
    EXPECT_EQ(FuzzyMatcher::search(list, "qqqq", 50, 1).size(), 4u);
    EXPECT_EQ(valuesOf(FuzzyMatcher::search(list, "firef", 2, 1)), (std::vector<std::string>{"Firefox", "Terminal"}));
}

// fuzzySearch takes the innermost scope's options on its own thread; leaving a scope restores
// the one around it.
TEST(CMatchScope, FuzzySearchUsesTheInnermostScopeOfItsThread) {
    const CList list = makeList({"Terminal", "Firefox"});
    SMatchOptions hide;
    hide.hideUnmatched = true;
    EXPECT_EQ(fuzzySearch(list, "firef", 50).size(), 2u);
    {
        const CMatchScope outer(hide);
        EXPECT_EQ(fuzzySearch(list, "firef", 50).size(), 1u);
        {
            const SMatchOptions plain;
            const CMatchScope inner(plain);
            EXPECT_EQ(fuzzySearch(list, "firef", 50).size(), 2u);
        }
        EXPECT_EQ(fuzzySearch(list, "firef", 50).size(), 1u);
        size_t elsewhere = 0;
        std::thread([&] { elsewhere = fuzzySearch(list, "firef", 50).size(); }).join();
        EXPECT_EQ(elsewhere, 2u);
    }
    EXPECT_EQ(fuzzySearch(list, "firef", 50).size(), 2u);
}
