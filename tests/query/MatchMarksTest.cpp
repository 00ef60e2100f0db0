#include <gtest/gtest.h>

#include "query/FuzzyMatcher.hpp"
#include "query/MatchMarks.hpp"

namespace {

// The label with its marked bytes in brackets: "[Fire]fox".
std::string bracketed(std::string_view label, const std::vector<SMarkedRange>& ranges) {
    std::string out;
    size_t at = 0;
    for (const auto& r : ranges) {
        out.append(label.substr(at, r.begin - at)).append("[");
        out.append(label.substr(r.begin, r.end - r.begin)).append("]");
        at = r.end;
    }
    return out.append(label.substr(at));
}

} // namespace

// Each query word marks what the ranking counts as its match in the label: the whole word it
// equals, else the start of the first word it begins, else its first occurrence inside one.
// Similarity alone marks nothing.
TEST(MatchMarksTest, MarksWhatTheRankingCountsAsAMatch) {
    struct SCase {
        const char* query;
        const char* label;
        const char* marked;
    };
    const SCase cases[] = {
        {"fire", "Firefox Web Browser", "[Fire]fox Web Browser"},            // prefix, any case
        {"FIRE", "firefox", "[fire]fox"},                                    //
        {"fox", "Firefox", "Fire[fox]"},                                     // inside a word
        {"web", "Firefox Web Browser", "Firefox [Web] Browser"},             // inner word, whole
        {"brow fire", "Firefox Web Browser", "[Fire]fox Web [Brow]ser"},     // several words
        {"  web   fire ", "Firefox Web Browser", "[Fire]fox [Web] Browser"}, // spaces do not count
        {"term", "Terminal Term", "Terminal [Term]"},                        // equal beats prefix
        {"o", "Foo Oops", "Foo [O]ops"},                                     // prefix beats inner
        {"oo", "Foo Boo", "F[oo] Boo"},                                      // first occurrence
        {"frefox", "Firefox", "Firefox"},                                    // similarity only
        {"fire zzz", "Firefox", "[Fire]fox"},                                // each word alone
        {"face", "😀 -> GRINNING FACE", "😀 -> GRINNING [FACE]"},              // after UTF-8
        {"grin face", "😀 -> GRINNING FACE", "😀 -> [GRIN]NING [FACE]"},       //
        {"é", "Café", "Caf[é]"},                                             // bytes of é
        {"", "Firefox", "Firefox"},                                          //
        {"firefox", "", ""},                                                 //
        {"fire fire", "Firefox", "[Fire]fox"},                               // overlaps merge
        {"fi ir", "Firefox", "[Fir]efox"},                                   //
    };
    for (const auto& c : cases)
        EXPECT_EQ(bracketed(c.label, MatchMarks::find(c.query, c.label)), c.marked) << '"' << c.query << '"';
}

// With folding the marks fall on the label's own characters, accents and all; the other
// layouts' texts mark as typed text does.
TEST(MatchMarksTest, FoldingAndOtherLayoutsMarkTheLabelsOwnCharacters) {
    SMatchOptions fold;
    fold.foldDiacritics = true;
    struct SCase {
        const char* query;
        const char* label;
        const char* marked;
    };
    const SCase cases[] = {
        {"cafe", "Café Crème", "[Café] Crème"},
        {"creme", "Café Crème", "Café [Crème]"},
        {"zolw", "Żółw", "[Żółw]"},
        {"strasse", "Große Straße", "Große [Straße]"},
        {"café", "Cafe", "[Cafe]"},                                     // the query folds too
        {"e\xCC\x81t", "e\xCC\x81te\xCC\x81", "[e\xCC\x81t]e\xCC\x81"}, // a combining accent stays with its letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(bracketed(c.label, MatchMarks::find(c.query, c.label, fold)), c.marked) << c.query;
    EXPECT_EQ(bracketed("Café", MatchMarks::find("cafe", "Café")), "Café") << "no folding unless asked";

    SMatchOptions layouts;
    layouts.otherLayoutTexts = {"firefox"};
    EXPECT_EQ(bracketed("Firefox", MatchMarks::find("ашкуащч", "Firefox", layouts)), "[Firefox]");
}

// Only the part of a query the ranking reads is marked.
TEST(MatchMarksTest, AQueryLongerThanTheMatcherReadsMarksItsMatchedPartOnly) {
    const std::string label = "alpha omega";
    const std::string query = std::string(FuzzyMatcher::MAX_QUERY_BYTES - 5, 'x') + " alpha omega";
    // The cut falls after "alph"; "omega" is past it.
    EXPECT_EQ(bracketed(label, MatchMarks::find(query, label)), "[alph]a omega");
}
