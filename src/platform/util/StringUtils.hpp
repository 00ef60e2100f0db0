#pragma once

#include <string>
#include <string_view>

namespace Zudorozid::String {

// The six bytes of the C locale's isspace: space, \t, \n, \v, \f, \r.
constexpr bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A copy without leading and trailing white space.
std::string trim(std::string_view text);
std::string_view trimView(std::string_view text);

// Replaces every occurrence of `what` in `text` (left to right, non-overlapping).
// An empty `what` changes nothing.
void replaceInString(std::string& text, std::string_view what, std::string_view with);

// Byte-wise ASCII case mapping; every other byte (UTF-8 included) is kept.
std::string toLowerAscii(std::string_view text);
std::string toUpperAscii(std::string_view text);

} // namespace Zudorozid::String
