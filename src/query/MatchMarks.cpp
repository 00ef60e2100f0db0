#include "query/MatchMarks.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/util/StringUtils.hpp"
#include "query/CFuzzyWords.hpp"
#include "query/DiacriticFolding.hpp"
#include "query/FuzzyMatcher.hpp"

namespace {

using SWord = CFuzzyWords::SWord;

size_t sequenceLength(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// A label as the comparison sees it, with each of its bytes traced back to the label's
// character it came from.
struct SComparedLabel {
    std::string text;
    std::vector<uint32_t> from, to; // per byte of `text`: the label character's bytes

    static SComparedLabel lowered(std::string_view label) {
        SComparedLabel out{Zudorozid::String::toLowerAscii(label), {}, {}};
        out.from.resize(label.size());
        out.to.resize(label.size());
        for (size_t i = 0; i < label.size();) {
            const size_t n = std::min(sequenceLength(static_cast<unsigned char>(label[i])), label.size() - i);
            for (size_t k = 0; k < n; ++k) {
                out.from[i + k] = static_cast<uint32_t>(i);
                out.to[i + k] = static_cast<uint32_t>(i + n);
            }
            i += n;
        }
        return out;
    }

    // Character by character, so every folded byte knows its source. A character that folds
    // to nothing (a combining accent) joins the one before it.
    static SComparedLabel folded(std::string_view label) {
        SComparedLabel out;
        for (size_t i = 0; i < label.size();) {
            const size_t n = std::min(sequenceLength(static_cast<unsigned char>(label[i])), label.size() - i);
            const std::string piece = DiacriticFolding::fold(label.substr(i, n));
            if (piece.empty() && !out.to.empty()) {
                for (size_t k = out.to.size(); k > 0 && out.to[k - 1] == i; --k)
                    out.to[k - 1] = static_cast<uint32_t>(i + n);
            }
            for (char c : piece) {
                out.text += c;
                out.from.push_back(static_cast<uint32_t>(i));
                out.to.push_back(static_cast<uint32_t>(i + n));
            }
            i += n;
        }
        return out;
    }
};

// The bytes of `compared` the word `q` covers in the first word it equals, else starts,
// else contains; nothing when it is in none.
std::optional<SMarkedRange> markWord(std::string_view q, const SComparedLabel& compared,
                                     const std::vector<SWord>& words) {
    const std::string_view text = compared.text;
    std::optional<size_t> prefix, inner;
    for (const SWord& w : words) {
        const std::string_view word = text.substr(w.offset, w.size);
        if (word == q) {
            prefix = w.offset;
            inner.reset();
            break;
        }
        if (!prefix && word.starts_with(q))
            prefix = w.offset;
        else if (!prefix && !inner)
            if (const size_t at = word.find(q); at != std::string_view::npos)
                inner = w.offset + at;
    }
    const std::optional<size_t> at = prefix ? prefix : inner;
    if (!at || q.empty())
        return std::nullopt;
    return SMarkedRange{compared.from[*at], compared.to[*at + q.size() - 1]};
}

void markText(std::string_view query, const SComparedLabel& compared, bool foldQuery, std::vector<SMarkedRange>& out) {
    std::string lower = Zudorozid::String::toLowerAscii(FuzzyMatcher::matchedPart(query));
    if (foldQuery && !DiacriticFolding::isAscii(lower))
        lower = DiacriticFolding::fold(lower);
    std::vector<SWord> queryWords, labelWords;
    CFuzzyWords::split(lower, queryWords);
    CFuzzyWords::split(compared.text, labelWords);
    for (const SWord& w : queryWords)
        if (auto range = markWord(std::string_view(lower).substr(w.offset, w.size), compared, labelWords))
            out.push_back(*range);
}

} // namespace

namespace MatchMarks {

std::vector<SMarkedRange> find(std::string_view query, std::string_view label, const SMatchOptions& options) {
    std::vector<SMarkedRange> out;
    if (query.empty() || label.empty())
        return out;

    const SComparedLabel lowered = SComparedLabel::lowered(label);
    markText(query, lowered, false, out);
    for (const auto& text : options.otherLayoutTexts)
        markText(text, lowered, false, out);
    if (options.foldDiacritics) {
        // An ASCII label folds to its lower-case self; the query may still carry accents.
        const SComparedLabel folded = DiacriticFolding::isAscii(label) ? lowered : SComparedLabel::folded(label);
        markText(query, folded, true, out);
        for (const auto& text : options.otherLayoutTexts)
            markText(text, folded, true, out);
    }

    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
    std::vector<SMarkedRange> merged;
    for (const auto& r : out) {
        if (!merged.empty() && r.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    return merged;
}

} // namespace MatchMarks
