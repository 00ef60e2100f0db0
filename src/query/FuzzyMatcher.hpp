#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/util/Memory.hpp"
#include "query/IFinderResult.hpp"
#include "query/SMatchOptions.hpp"

// Ranks `results` against `query` (as typed: neither trimmed nor lower-cased) and returns
// exactly min(results.size(), maxResults) of them, best first. Equal scores keep input order;
// results that do not match at all come last, in input order. The options of the thread's
// CMatchScope apply (hiding the unmatched ones, folding, other layouts). Lists of 101 or more entries
// are scored on several threads. The caller must not change `results` during the call.
std::vector<Zudorozid::Memory::CSharedPointer<IFinderResult>>
fuzzySearch(const std::vector<Zudorozid::Memory::CSharedPointer<IFinderResult>>& results, const std::string& query,
            size_t maxResults);

// The finders' list answer: the first min(results.size(), maxResults) results in list order
// for the empty query (no ranking), fuzzySearch otherwise.
std::vector<Zudorozid::Memory::CSharedPointer<IFinderResult>>
headOrFuzzySearch(const std::vector<Zudorozid::Memory::CSharedPointer<IFinderResult>>& results,
                  const std::string& query, size_t maxResults);

// One search string per input string, in order. With `lowerCase` every byte goes through the
// C locale's tolower (ASCII letters only; UTF-8 sequences are kept).
std::vector<std::string> makeFuzzables(const std::vector<std::string>& strings, bool lowerCase);

namespace FuzzyMatcher {

// Only this much of a query is matched: nobody types more, and the similarity of a long word
// costs its length times the candidate word's, so a pasted page against long names would
// hold the query worker for minutes.
constexpr size_t MAX_QUERY_BYTES = 256;
// The part of `query` that is matched: at most MAX_QUERY_BYTES, never half a character.
std::string_view matchedPart(std::string_view query);

// Below this many inputs everything is scored on the calling thread.
constexpr size_t PARALLEL_THRESHOLD = 101;
// Never more scoring threads than this, whatever the processor count.
constexpr long THREAD_CAP = 10;
// Used when the number of online processors cannot be read.
constexpr long FALLBACK_THREADS = 8;

// Scoring threads for a machine reporting `onlineProcessors` (sysconf's answer, may be -1).
size_t threadCount(long onlineProcessors);

// The half-open position ranges of `count` inputs over `threads` scoring threads: equal
// chunks of count / threads, the last range taking the remainder.
std::vector<std::pair<size_t, size_t>> partition(size_t count, size_t threads);

// fuzzySearch with an explicit number of scoring threads (capped at THREAD_CAP); 1 scores
// on the calling thread. The ranking does not depend on it.
std::vector<Zudorozid::Memory::CSharedPointer<IFinderResult>>
search(const std::vector<Zudorozid::Memory::CSharedPointer<IFinderResult>>& results, const std::string& query,
       size_t maxResults, size_t threads, const SMatchOptions& options = {});

// Score of one result against a query, as the ranking uses it.
float scoreResult(const IFinderResult& result, const std::string& query, const SMatchOptions& options = {});

// Similarity of two byte strings in [0, 1] with the common-prefix boost.
float jaroWinkler(std::string_view s1, std::string_view s2);

} // namespace FuzzyMatcher
