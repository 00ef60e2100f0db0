#pragma once

// The ranking written the plain way, step by step as documented: hash set per candidate,
// words split into owned strings, threads started per call, one linear pass per output
// result. The fast matcher must return exactly what this returns.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "platform/util/CVarList2.hpp"
#include "platform/util/StringUtils.hpp"
#include "query/FuzzyMatcher.hpp"

namespace FuzzyReference {

using Zudorozid::Memory::CSharedPointer;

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
constexpr float TRANSPOSITION_STEP = 0.5f;

inline float jaroWinkler(std::string_view s1, std::string_view s2);

inline float scoreWord(const std::string& q, const std::string& last, const std::unordered_set<std::string>& wordSet,
                       const std::vector<std::string>& words) {
    if (wordSet.contains(q))
        return WHOLE_WORD;
    float r = 0.0f;
    bool hit = false;
    for (const auto& x : words) {
        float f = r;
        if (x.size() >= q.size() && x.compare(0, q.size(), q) == 0) {
            f = std::max(q == last ? PREFIX_LAST : PREFIX_INNER, r);
            hit = true;
        } else if (x.find(q) != std::string::npos) {
            f = std::max(SUBSTRING, r);
            hit = true;
        }
        r = std::max(jaroWinkler(q, x), f);
    }
    if (hit)
        return r;
    if (r < SIMILARITY_FLOOR)
        return 0.0f;
    return (r - SIMILARITY_FLOOR) * SIMILARITY_STRETCH;
}

inline float scoreCandidate(std::string_view c, const std::string& query, const std::string& lowerQuery, float usage) {
    using namespace Zudorozid::String;
    if (trimView(lowerQuery) == trimView(c))
        return usage + EXACT_BONUS;

    CVarList2 queryWords(lowerQuery, 0, 's', true);
    CVarList2 candidateWords(std::string(c), 0, 's', true);
    if (queryWords.empty() || candidateWords.empty())
        return 0.0f;

    std::unordered_set<std::string> wordSet(candidateWords.begin(), candidateWords.end());
    const std::string& last = queryWords[queryWords.size() - 1];
    size_t longest = 0;
    for (size_t i = 1; i < queryWords.size(); ++i)
        if (queryWords[i].size() > queryWords[longest].size())
            longest = i;

    float sum = 0.0f, minimum = 1.0f, longestScore = 0.0f;
    for (size_t i = 0; i < queryWords.size(); ++i) {
        const float w = scoreWord(queryWords[i], last, wordSet, candidateWords.pieces());
        sum += w;
        minimum = std::min(minimum, w);
        if (i == longest)
            longestScore = w;
    }
    if (minimum < MIN_WORD_SCORE)
        return 0.0f;
    float avg = sum / static_cast<float>(queryWords.size());
    if (longestScore < WEAK_LONGEST_WORD)
        avg *= WEAK_WORD_SCALE;
    const int32_t d = std::abs(static_cast<int32_t>(query.size()) - static_cast<int32_t>(c.size()));
    return usage * avg * std::exp(-static_cast<float>(d) / LENGTH_SCALE);
}

inline float jaroWinkler(std::string_view s1, std::string_view s2) {
    const int n = static_cast<int>(s1.size()), k = static_cast<int>(s2.size());
    if (n == 0 || k == 0)
        return 0.0f;
    const int w = (n == 1 && k == 1) ? 0 : std::max(n, k) / 2 - 1;
    std::vector<char> flags1(n, 0), flags2(k, 0);
    int m = 0;
    for (int j = 0; j < n; ++j) {
        for (int p = std::max(0, j - w); p < std::min(k, j + w + 1); ++p) {
            if (!flags2[p] && s2[p] == s1[j]) {
                flags1[j] = flags2[p] = 1;
                ++m;
                break;
            }
        }
    }
    if (m == 0)
        return 0.0f;
    float t = 0.0f;
    for (int j = 0, p = 0; j < n; ++j) {
        if (!flags1[j])
            continue;
        while (!flags2[p])
            ++p;
        if (s1[j] != s2[p])
            t += TRANSPOSITION_STEP;
        ++p;
    }
    const float mf = static_cast<float>(m);
    const float jaro = ((mf - t) / mf + mf / static_cast<float>(k) + mf / static_cast<float>(n)) / 3.0f;
    int l = 0;
    while (l < 4 && l < std::min(n, k) && s1[l] == s2[l])
        ++l;
    return jaro + static_cast<float>(l) * WINKLER_WEIGHT * (1.0f - jaro);
}

inline float scoreResult(const IFinderResult& result, const std::string& query) {
    const std::string lowerQuery = Zudorozid::String::toLowerAscii(query);
    const float usage = 1.0f + USAGE_WEIGHT * std::log1p(static_cast<float>(result.frequency()));
    float best = 0.0f;
    for (std::string_view c : result.fuzzables())
        best = std::max(best, scoreCandidate(c, query, lowerQuery, usage));
    return best;
}

inline std::vector<CSharedPointer<IFinderResult>> search(const std::vector<CSharedPointer<IFinderResult>>& results,
                                                         const std::string& query, size_t maxResults,
                                                         size_t threads = 0) {
    const size_t n = results.size();
    std::vector<float> scores(n, 0.0f);
    auto scoreRange = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            scores[i] = results[i] ? scoreResult(*results[i], query) : 0.0f;
    };
    if (threads == 0)
        threads = FuzzyMatcher::threadCount(sysconf(_SC_NPROCESSORS_ONLN));
    if (n < FuzzyMatcher::PARALLEL_THRESHOLD || threads == 1) {
        scoreRange(0, n);
    } else {
        std::vector<std::thread> workers;
        for (auto [from, to] : FuzzyMatcher::partition(n, threads))
            workers.emplace_back(scoreRange, from, to);
        for (auto& t : workers)
            t.join();
    }

    std::vector<CSharedPointer<IFinderResult>> out;
    const size_t limit = std::min(n, maxResults);
    for (size_t taken = 0; taken < limit; ++taken) {
        float best = -1.0f;
        size_t bestIndex = 0;
        for (size_t i = 0; i < n; ++i) {
            if (scores[i] >= 0.0f && scores[i] > best) {
                best = scores[i];
                bestIndex = i;
            }
        }
        out.push_back(results[bestIndex]);
        scores[bestIndex] = -1.0f;
    }
    return out;
}

} // namespace FuzzyReference
