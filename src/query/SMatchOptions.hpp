#pragma once

#include <functional>
#include <string>
#include <vector>

// How one request's text is ranked, beyond the text itself. The query processor fills it
// from the settings for every request; the defaults rank exactly as the text alone would.
struct SMatchOptions {
    // Results that match nothing are left out instead of filling the list.
    bool hideUnmatched = false;
    // Candidates and the text are also compared with their accents and case folded away.
    bool foldDiacritics = false;
    // The text as the same keys would have typed it in the keymap's other layouts; a result
    // scores its best over the text and these.
    std::vector<std::string> otherLayoutTexts;
    // Asked between the parts of a long search, from the scoring threads: true once a newer
    // request has overtaken this one, whose results will then never be shown. The search stops
    // and gives an empty list. Unset: never overtaken.
    std::function<bool()> overtaken;
};
