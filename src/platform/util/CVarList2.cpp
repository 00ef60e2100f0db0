#include "platform/util/CVarList2.hpp"

#include "platform/util/StringUtils.hpp"

namespace Zudorozid::String {

CVarList2::CVarList2(const std::string& text, size_t maxCount, char separator, bool removeEmpty, bool escapes) {
    auto isSep = [separator](char c) { return separator == 's' ? isSpace(c) : c == separator; };

    std::string current;
    auto flush = [&] {
        if (!(removeEmpty && current.empty()))
            m_pieces.push_back(std::move(current));
        current.clear();
    };

    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only an escaped separator or backslash is taken apart here; other escapes (backslash-s,
        // backslash-n) stay as they are, for the caller to decode.
        if (escapes && c == '\\' && i + 1 < text.size() && (isSep(text[i + 1]) || text[i + 1] == '\\')) {
            current += text[++i];
            continue;
        }
        if (isSep(c) && !(maxCount > 0 && m_pieces.size() + 1 == maxCount)) {
            flush();
            continue;
        }
        current += c;
    }
    flush();
}

} // namespace Zudorozid::String
