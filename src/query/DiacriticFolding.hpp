#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace DiacriticFolding {

// Whether every byte of `text` is ASCII: such text folds to itself (after lower-casing), so
// it needs no folded form.
bool isAscii(std::string_view text);

// `text` as someone ignoring accents and case would type it: full case folding ("ß" -> "ss"),
// compatibility decomposition with the combining marks dropped ("ż" -> "z", "ﬁ" -> "fi"),
// and the letters that carry their stroke or bar inside the letter, which no decomposition
// separates, mapped to the plain one ("ł" -> "l", "ø" -> "o"). ASCII text comes back
// lower-cased and otherwise unchanged. Malformed UTF-8 is passed through as replacement
// characters.
std::string fold(std::string_view text);

// The folded forms of those of `strings` that contain non-ASCII bytes and fold to something
// other than themselves, in order. Empty for an all-ASCII list, so such a list costs nothing.
std::vector<std::string> foldedForms(std::span<const std::string_view> strings);

} // namespace DiacriticFolding
