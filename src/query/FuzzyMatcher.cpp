#include "query/FuzzyMatcher.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <unistd.h>

#include "platform/util/StringUtils.hpp"
#include "query/CFuzzyWords.hpp"
#include "query/CMatchScope.hpp"
#include "query/CScoringPool.hpp"
#include "query/DiacriticFolding.hpp"

using Zudorozid::Memory::CSharedPointer;

namespace {

// A word score below this in any query word rejects the candidate ("firefox" for "fire zzz").
constexpr float MIN_WORD_SCORE = 0.15f;
// When the longest query word scores below this the whole match is suspect ...
constexpr float WEAK_LONGEST_WORD = 0.3f;
// ... and its average is scaled by this.
constexpr float WEAK_WORD_SCALE = 0.01f;
// usage factor = 1 + USAGE_WEIGHT * ln(1 + uses): an often-launched app climbs.
constexpr float USAGE_WEIGHT = 0.08f;
// Added to the usage factor when the whole text equals the candidate ("firefox" / "firefox").
constexpr float EXACT_BONUS = 2.0f;
// Length factor = e^(-|query - candidate| / LENGTH_SCALE): "fire" prefers "firefox" to a long name.
constexpr float LENGTH_SCALE = 25.0f;
constexpr float WHOLE_WORD = 1.0f;         // "web" in "firefox web browser"
constexpr float PREFIX_INNER = 0.98f;      // "fire" of "fire fox" against "firefox"
constexpr float PREFIX_LAST = 0.95f;       // the word still being typed: "fire" against "firefox"
constexpr float SUBSTRING = 0.7f;          // "fox" inside "firefox"
constexpr float SIMILARITY_FLOOR = 0.75f;  // "frefox" against "firefox" only counts above this
constexpr float SIMILARITY_STRETCH = 4.0f; // ... stretched back to [0, 1]
constexpr float WINKLER_WEIGHT = 0.1f;     // per common leading byte, at most four
constexpr int WINKLER_MAX_PREFIX = 4;
constexpr float TRANSPOSITION_STEP = 0.5f;

// A similarity-only word needs at least this similarity to reach MIN_WORD_SCORE once stretched.
constexpr float SIMILARITY_TO_SURVIVE = SIMILARITY_FLOOR + MIN_WORD_SCORE / SIMILARITY_STRETCH;
// Margin between a similarity bound and the value it has to beat, far above float rounding,
// so a skipped similarity could never have changed a score.
constexpr float BOUND_MARGIN = 1e-4f;

using SWord = CFuzzyWords::SWord;

// A parallel search cuts its list into this many parts per thread, each of at least MIN_PART
// entries (fewer parts for a shorter list).
constexpr size_t PARTS_PER_THREAD = 8;
constexpr size_t MIN_PART = 512;

struct SQueryWord {
    std::string_view text;
    uint64_t mask = 0;
    bool isLast = false; // equal to the last query word (a repeated word counts too)

    // How many bytes of this word have their bit in `mask`: a ceiling on the matches.
    int presentIn(uint64_t mask) const {
        int present = 0;
        for (char c : text)
            present += static_cast<int>(mask >> (static_cast<unsigned char>(c) & 63) & 1);
        return present;
    }
};

// The query as every candidate needs it. The views point into `lower`, so it never moves.
struct SQuery {
    explicit SQuery(const std::string& query);
    SQuery(const SQuery&) = delete;
    SQuery& operator=(const SQuery&) = delete;

    std::string lower;
    std::string_view trimmed;
    int32_t length = 0;
    std::vector<SQueryWord> words;
    size_t longest = 0;
};

// Buffers of one scoring range: they grow to the largest candidate seen and are then reused,
// so the loop over the entries does not allocate.
struct SScratch {
    std::vector<SWord> words;
    std::vector<float> wordScores;
    std::vector<uint8_t> flags1, flags2;

    SScratch() {
        words.reserve(64);
        wordScores.reserve(16);
        flags1.reserve(256);
        flags2.reserve(256);
    }
};

SQuery::SQuery(const std::string& query)
    : lower(Zudorozid::String::toLowerAscii(FuzzyMatcher::matchedPart(query))),
      trimmed(Zudorozid::String::trimView(lower)), length(static_cast<int32_t>(lower.size())) {
    // Split exactly as the candidates are, so a word compares with theirs byte for byte.
    std::vector<SWord> split;
    CFuzzyWords::split(lower, split);
    words.reserve(split.size());
    for (const SWord& w : split)
        words.push_back({std::string_view(lower).substr(w.offset, w.size), w.mask});
    for (size_t i = 0; i < words.size(); ++i) {
        words[i].isLast = words[i].text == words.back().text;
        if (words[i].text.size() > words[longest].text.size())
            longest = i;
    }
}

inline int commonPrefix(const char* a, int n, const char* b, int k) {
    const int limit = std::min({WINKLER_MAX_PREFIX, n, k});
    int l = 0;
    while (l < limit && a[l] == b[l])
        ++l;
    return l;
}

inline float winkler(float jaro, int prefix) {
    return jaro + static_cast<float>(prefix) * WINKLER_WEIGHT * (1.0f - jaro);
}

inline std::string_view trimmed(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && CFuzzyWords::isSpaceByte(text[begin]))
        ++begin;
    while (end > begin && CFuzzyWords::isSpaceByte(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

inline float jaroFromCounts(int m, float t, int n, int k) {
    const float mf = static_cast<float>(m);
    return ((mf - t) / mf + mf / static_cast<float>(k) + mf / static_cast<float>(n)) / 3.0f;
}

// 1 / (1 - prefix * WINKLER_WEIGHT) for every possible common prefix.
constexpr float INVERSE_WINKLER_REST[WINKLER_MAX_PREFIX + 1] = {1.0f / 1.0f, 1.0f / 0.9f, 1.0f / 0.8f, 1.0f / 0.7f,
                                                                1.0f / 0.6f};

// Whether the similarity of two strings of these lengths with this common prefix and at most
// `maxMatches` matches stays below `level` (with BOUND_MARGIN to spare). Its ceiling is all
// matches and no transposition: jaro = (1 + M/k + M/n) / 3, boosted by the prefix; solved for
// M this needs no division. The boost grows with jaro, so a lower ceiling means a lower value.
inline bool similarityBelow(float level, int maxMatches, int n, int k, int prefix) {
    const float boost = static_cast<float>(prefix) * WINKLER_WEIGHT;
    const float jaroLevel = (level - BOUND_MARGIN - boost) * INVERSE_WINKLER_REST[prefix];
    const float nf = static_cast<float>(n), kf = static_cast<float>(k);
    return static_cast<float>(maxMatches) * (nf + kf) < (3.0f * jaroLevel - 1.0f) * nf * kf;
}

// Jaro-Winkler with the matched flags in two 64-bit words; both strings at most 64 bytes.
float jaroWinklerShort(const char* s1, int n, const char* s2, int k) {
    const int w = (n == 1 && k == 1) ? 0 : std::max(n, k) / 2 - 1;
    uint64_t flags1 = 0, flags2 = 0;
    int m = 0;
    for (int j = 0; j < n; ++j) {
        const int hi = std::min(k, j + w + 1);
        for (int p = std::max(0, j - w); p < hi; ++p) {
            if (!(flags2 >> p & 1) && s2[p] == s1[j]) {
                flags1 |= uint64_t{1} << j;
                flags2 |= uint64_t{1} << p;
                ++m;
                break;
            }
        }
    }
    if (m == 0)
        return 0.0f;
    int mismatched = 0;
    while (flags1) {
        const int j = std::countr_zero(flags1);
        const int p = std::countr_zero(flags2);
        mismatched += s1[j] != s2[p];
        flags1 &= flags1 - 1;
        flags2 &= flags2 - 1;
    }
    // Adding 0.5 per pair is exact in float, so this equals the step-by-step sum.
    const float t = static_cast<float>(mismatched) * TRANSPOSITION_STEP;
    return winkler(jaroFromCounts(m, t, n, k), commonPrefix(s1, n, s2, k));
}

float jaroWinklerLong(const char* s1, int n, const char* s2, int k, SScratch& s) {
    const int w = (n == 1 && k == 1) ? 0 : std::max(n, k) / 2 - 1;
    s.flags1.assign(n, 0);
    s.flags2.assign(k, 0);
    int m = 0;
    for (int j = 0; j < n; ++j) {
        const int hi = std::min(k, j + w + 1);
        for (int p = std::max(0, j - w); p < hi; ++p) {
            if (!s.flags2[p] && s2[p] == s1[j]) {
                s.flags1[j] = s.flags2[p] = 1;
                ++m;
                break;
            }
        }
    }
    if (m == 0)
        return 0.0f;
    int mismatched = 0;
    for (int j = 0, p = 0; j < n; ++j) {
        if (!s.flags1[j])
            continue;
        while (!s.flags2[p])
            ++p;
        mismatched += s1[j] != s2[p];
        ++p;
    }
    const float t = static_cast<float>(mismatched) * TRANSPOSITION_STEP;
    return winkler(jaroFromCounts(m, t, n, k), commonPrefix(s1, n, s2, k));
}

inline float jaroWinklerAny(const char* s1, int n, const char* s2, int k, SScratch& s) {
    if (n == 0 || k == 0)
        return 0.0f;
    if (n <= 64 && k <= 64)
        return jaroWinklerShort(s1, n, s2, k);
    return jaroWinklerLong(s1, n, s2, k, s);
}

// The word's score against the candidate's words. When the word cannot reach MIN_WORD_SCORE
// the value returned is only guaranteed to be below it.
float scoreWord(const SQueryWord& q, const char* base, const SWord* words, size_t count, SScratch& s) {
    const int n = static_cast<int>(q.text.size());
    float r = 0.0f;
    bool hit = false;
    // A hit (prefix or substring) sets a floor; equality ends the search at once.
    for (size_t i = 0; i < count; ++i) {
        const SWord& x = words[i];
        if (x.size < static_cast<uint32_t>(n) || (q.mask & ~x.mask))
            continue;
        const char* data = base + x.offset;
        if (x.size == static_cast<uint32_t>(n) && std::memcmp(data, q.text.data(), n) == 0)
            return WHOLE_WORD;
        if (std::memcmp(data, q.text.data(), n) == 0) {
            r = std::max(r, q.isLast ? PREFIX_LAST : PREFIX_INNER);
            hit = true;
        } else if (std::string_view(data, x.size).find(q.text) != std::string_view::npos) {
            r = std::max(r, SUBSTRING);
            hit = true;
        }
    }
    // The score is the largest of all floors and similarities, so a similarity matters only if
    // it can beat what is already known (or, without a hit, reach the survival level).
    const float needed = hit ? r : SIMILARITY_TO_SURVIVE;
    for (size_t i = 0; i < count; ++i) {
        const SWord& x = words[i];
        const int k = static_cast<int>(x.size);
        const int maxMatches = std::min({q.presentIn(x.mask), n, k});
        if (maxMatches == 0)
            continue; // the similarity is 0
        const char* data = base + x.offset;
        const int prefix = commonPrefix(q.text.data(), n, data, k);
        if (similarityBelow(std::max(needed, r), maxMatches, n, k, prefix))
            continue;
        r = std::max(r, jaroWinklerAny(q.text.data(), n, data, k, s));
    }
    if (hit)
        return r;
    if (r < SIMILARITY_FLOOR)
        return 0.0f;
    return (r - SIMILARITY_FLOOR) * SIMILARITY_STRETCH;
}

// Whether `query` cannot reach a score on `text` when `text` is one word: some query word is
// not inside it (so it has no prefix or substring hit there) and even the ceiling of its
// similarity to the whole of `text` (every byte matched, the longest common prefix) stays
// below what a word needs to survive. The word scores would reject the query for the same
// reason; this only finds it before the split.
// `oneWord` caches CFuzzyWords::isOneWord(text): -1 until asked, then 0 or 1.
bool oneWordOutOfReach(const SQuery& query, std::string_view text, int& oneWord) {
    const int k = static_cast<int>(text.size());
    for (const SQueryWord& w : query.words) {
        if (text.find(w.text) != std::string_view::npos)
            continue;
        if (oneWord < 0)
            oneWord = CFuzzyWords::isOneWord(text) ? 1 : 0;
        if (oneWord == 0)
            return false;
        const int n = static_cast<int>(w.text.size());
        if (similarityBelow(SIMILARITY_TO_SURVIVE, std::min(n, k), n, k, std::min({WINKLER_MAX_PREFIX, n, k})))
            return true;
    }
    return false;
}

// The texts one search ranks by: the text as typed, then the other layouts' versions, and
// with folding the folded form of each that folds to something new. Lower-cased, distinct.
struct SQuerySet {
    SQuerySet(const std::string& query, const SMatchOptions& options);
    SQuerySet(const SQuerySet&) = delete;
    SQuerySet& operator=(const SQuerySet&) = delete;

    std::vector<std::unique_ptr<SQuery>> owned;
    std::vector<const SQuery*> queries;
    bool fold = false;

private:
    void add(const std::string& text);
};

SQuerySet::SQuerySet(const std::string& query, const SMatchOptions& options) : fold(options.foldDiacritics) {
    add(query);
    for (const auto& text : options.otherLayoutTexts)
        add(text);
    if (fold) {
        const size_t typed = owned.size();
        for (size_t i = 0; i < typed; ++i)
            if (!DiacriticFolding::isAscii(owned[i]->lower))
                add(DiacriticFolding::fold(owned[i]->lower));
    }
}

void SQuerySet::add(const std::string& text) {
    auto q = std::make_unique<SQuery>(text);
    for (const auto& known : owned)
        if (known->lower == q->lower)
            return;
    queries.push_back(q.get());
    owned.push_back(std::move(q));
}

// One result's score: its best over every query and every candidate string (with folding,
// the folded strings too).
float scoreEntry(const IFinderResult& result, const SQuerySet& set, SScratch& s) {
    float best = 0.0f;
    float usage = -1.0f;
    auto usageFactor = [&] {
        if (usage < 0.0f)
            usage = 1.0f + USAGE_WEIGHT * std::log1p(static_cast<float>(result.frequency()));
        return usage;
    };

    auto scoreStrings = [&](std::span<const std::string_view> strings, const CFuzzyWords* presplit) {
        if (presplit && presplit->stringCount() != strings.size())
            presplit = nullptr; // built from other strings: do not trust it
        for (size_t ci = 0; ci < strings.size(); ++ci) {
            const std::string_view c = strings[ci];
            std::span<const SWord> words;
            bool split = false;
            int oneWord = -1; // not looked at yet
            for (const SQuery* query : set.queries) {
                const SQuery& q = *query;
                if (c.size() >= q.trimmed.size() && trimmed(c) == q.trimmed) {
                    best = std::max(best, usageFactor() + EXACT_BONUS);
                    continue;
                }
                const size_t queryWords = q.words.size();
                if (queryWords == 0)
                    continue;
                // A long path or name without spaces: most queries are ruled out by a byte
                // search, without splitting or scoring it.
                if (!presplit && oneWordOutOfReach(q, c, oneWord))
                    continue;
                if (!split) {
                    split = true;
                    if (presplit)
                        words = presplit->words(ci);
                    // A split that does not fit its string is not used: never read outside it.
                    if (!presplit || (!words.empty() && words.back().offset + words.back().size > c.size())) {
                        CFuzzyWords::split(c, s.words);
                        words = s.words;
                    }
                }
                if (words.empty())
                    continue;

                s.wordScores.resize(queryWords);
                bool rejected = false;
                for (size_t i = 0; i < queryWords && !rejected; ++i) {
                    s.wordScores[i] = scoreWord(q.words[i], c.data(), words.data(), words.size(), s);
                    rejected = s.wordScores[i] < MIN_WORD_SCORE;
                }
                if (rejected)
                    continue;

                float sum = 0.0f;
                for (size_t i = 0; i < queryWords; ++i)
                    sum += s.wordScores[i];
                float avg = sum / static_cast<float>(queryWords);
                if (s.wordScores[q.longest] < WEAK_LONGEST_WORD)
                    avg *= WEAK_WORD_SCALE;
                const int32_t d = std::abs(q.length - static_cast<int32_t>(c.size()));
                best = std::max(best, usageFactor() * avg * std::exp(-static_cast<float>(d) / LENGTH_SCALE));
            }
        }
    };

    scoreStrings(result.fuzzables(), result.fuzzyWords());
    if (set.fold)
        scoreStrings(result.foldedFuzzables(), nullptr);
    return best;
}

struct SSearchJob {
    const std::vector<CSharedPointer<IFinderResult>>* results;
    const SQuerySet* query;
    float* scores;
    std::vector<std::pair<size_t, size_t>> ranges;
    const std::function<bool()>* overtaken = nullptr;
    std::atomic<bool> stopped{false}; // some part was skipped: the scores are incomplete

    void scoreRange(size_t from, size_t to) const {
        SScratch s;
        for (size_t i = from; i < to; ++i) {
            const auto& r = (*results)[i];
            scores[i] = r ? scoreEntry(*r, *query, s) : 0.0f;
        }
    }
};

} // namespace

namespace FuzzyMatcher {

std::string_view matchedPart(std::string_view query) {
    if (query.size() <= MAX_QUERY_BYTES)
        return query;
    // Cut before the character the limit falls into.
    size_t end = MAX_QUERY_BYTES;
    while (end > 0 && (static_cast<unsigned char>(query[end]) & 0xC0) == 0x80)
        --end;
    return query.substr(0, end);
}

size_t threadCount(long onlineProcessors) {
    if (onlineProcessors < 1)
        return FALLBACK_THREADS;
    return static_cast<size_t>(std::min(onlineProcessors, THREAD_CAP));
}

std::vector<std::pair<size_t, size_t>> partition(size_t count, size_t threads) {
    std::vector<std::pair<size_t, size_t>> ranges;
    if (threads == 0)
        return ranges;
    const size_t chunk = count / threads;
    for (size_t i = 0; i + 1 < threads; ++i)
        ranges.emplace_back(i * chunk, (i + 1) * chunk);
    ranges.emplace_back((threads - 1) * chunk, count);
    return ranges;
}

float jaroWinkler(std::string_view s1, std::string_view s2) {
    SScratch s;
    return jaroWinklerAny(s1.data(), static_cast<int>(s1.size()), s2.data(), static_cast<int>(s2.size()), s);
}

float scoreResult(const IFinderResult& result, const std::string& query, const SMatchOptions& options) {
    const SQuerySet q(query, options);
    SScratch s;
    return scoreEntry(result, q, s);
}

std::vector<CSharedPointer<IFinderResult>> search(const std::vector<CSharedPointer<IFinderResult>>& results,
                                                  const std::string& query, size_t maxResults, size_t threads,
                                                  const SMatchOptions& options) {
    const size_t n = results.size();
    const size_t limit = std::min(n, maxResults);
    std::vector<CSharedPointer<IFinderResult>> out;
    if (limit == 0)
        return out;

    const SQuerySet q(query, options);
    auto scores = std::make_unique_for_overwrite<float[]>(n);
    SSearchJob job{&results, &q, scores.get(), {}, options.overtaken ? &options.overtaken : nullptr};
    if (n < PARALLEL_THRESHOLD || threads <= 1) {
        job.scoreRange(0, n);
    } else {
        // Many more parts than threads, taken as they come free: a thread the machine is slow
        // to run leaves its parts to the others instead of holding the search up.
        const size_t used = std::min(threads, static_cast<size_t>(THREAD_CAP));
        job.ranges = partition(n, std::min(used * PARTS_PER_THREAD, std::max<size_t>(n / MIN_PART, used)));
        CScoringPool::shared().run(
            job.ranges.size(), used,
            [](void* context, size_t part) {
                auto* j = static_cast<SSearchJob*>(context);
                if (j->stopped.load(std::memory_order_relaxed) || (j->overtaken && (*j->overtaken)())) {
                    j->stopped.store(true, std::memory_order_relaxed);
                    return;
                }
                j->scoreRange(j->ranges[part].first, j->ranges[part].second);
            },
            &job);
        // Nobody will see this ranking; the scores of the skipped parts were never written.
        if (job.stopped.load(std::memory_order_relaxed))
            return out;
    }

    // Best first, ties in input order: the order of repeatedly taking the first highest score,
    // without a pass over all entries per result. Most entries score 0; they only fill up.
    std::vector<uint32_t> positive;
    for (size_t i = 0; i < n; ++i)
        if (scores[i] > 0.0f)
            positive.push_back(static_cast<uint32_t>(i));
    const float* s = scores.get();
    auto better = [s](uint32_t a, uint32_t b) { return s[a] > s[b] || (s[a] == s[b] && a < b); };
    out.reserve(limit);
    if (positive.size() >= limit) {
        std::partial_sort(positive.begin(), positive.begin() + static_cast<long>(limit), positive.end(), better);
        for (size_t i = 0; i < limit; ++i)
            out.push_back(results[positive[i]]);
        return out;
    }
    std::sort(positive.begin(), positive.end(), better);
    for (uint32_t i : positive)
        out.push_back(results[i]);
    if (options.hideUnmatched)
        return out;
    for (size_t i = 0; i < n && out.size() < limit; ++i)
        if (!(scores[i] > 0.0f))
            out.push_back(results[i]);
    return out;
}

} // namespace FuzzyMatcher

std::vector<CSharedPointer<IFinderResult>> fuzzySearch(const std::vector<CSharedPointer<IFinderResult>>& results,
                                                       const std::string& query, size_t maxResults) {
    return FuzzyMatcher::search(results, query, maxResults, FuzzyMatcher::threadCount(sysconf(_SC_NPROCESSORS_ONLN)),
                                CMatchScope::current());
}

std::vector<CSharedPointer<IFinderResult>> headOrFuzzySearch(const std::vector<CSharedPointer<IFinderResult>>& results,
                                                             const std::string& query, size_t maxResults) {
    if (!query.empty())
        return fuzzySearch(results, query, maxResults);
    const auto end = results.begin() + static_cast<long>(std::min(results.size(), maxResults));
    return {results.begin(), end};
}

std::vector<std::string> makeFuzzables(const std::vector<std::string>& strings, bool lowerCase) {
    // ASCII-only on purpose: the C locale's tolower, whatever locale the process set later.
    std::vector<std::string> out;
    out.reserve(strings.size());
    for (const auto& s : strings)
        out.push_back(lowerCase ? Zudorozid::String::toLowerAscii(s) : s);
    return out;
}
