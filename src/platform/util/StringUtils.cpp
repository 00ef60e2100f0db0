/*
 * Trims, replaces and changes case byte by byte without consulting the locale, so results are the
 * same on every system.
 */
#include "platform/util/StringUtils.hpp"

namespace Zudorozid::String {

// The result points into the caller's text and must not outlive it.
std::string_view trimView(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && isSpace(text[begin]))
        ++begin;
    size_t end = text.size();
    // Stopping at begin keeps a blank text in bounds: three spaces give begin 3, end 3, an empty
    // view.
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string trim(std::string_view text) {
    return std::string(trimView(text));
}

void replaceInString(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        // Steps over the inserted text, so "a" to "aa" turns "aba" into "aabaa" and ends.
        pos += with.size();
    }
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string toUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace Zudorozid::String
