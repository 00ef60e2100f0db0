#pragma once

#include <string_view>
#include <vector>

#include "query/SMarkedRange.hpp"
#include "query/SMatchOptions.hpp"

// Which characters of a shown label the query matched, by the rules the ranking counts a word
// as found: each query word marks, in the first label word that it equals, else starts, else
// contains, the bytes it covers there (its first occurrence). A word the ranking finds only by
// similarity ("frefox" for "firefox") marks nothing. Case is ignored as the ranking ignores it
// (ASCII letters); with folding, accents and case are folded away as the ranking folds them,
// and the marks fall on the label's own characters. The other layouts' texts mark as the
// typed text does. Meant for the few rows shown, after ranking: it costs one pass per word.
namespace MatchMarks {

// Sorted, disjoint, non-empty ranges on character boundaries of `label`.
std::vector<SMarkedRange> find(std::string_view query, std::string_view label, const SMatchOptions& options = {});

} // namespace MatchMarks
