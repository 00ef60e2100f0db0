/*
 * Cuts the text in one pass, recording views into the stored copy.
 */
#include "platform/util/CConstVarList.hpp"

#include "platform/util/StringUtils.hpp"

namespace Zudorozid::String {

CConstVarList::CConstVarList(std::string text, size_t maxCount, char separator, bool removeEmpty)
    : m_text(std::move(text)) {
    const std::string_view all = m_text;
    auto isSep = [separator](char c) { return separator == 's' ? isSpace(c) : c == separator; };

    size_t start = 0;
    // Runs one step past the last byte so that the end closes the final piece; an empty text thus
    // gives one empty piece.
    for (size_t i = 0; i <= all.size(); ++i) {
        const bool atEnd = i == all.size();
        if (!atEnd && !isSep(all[i]))
            continue;
        // With `maxCount` 2, "a,b,c" gives "a" and "b,c".
        if (!atEnd && maxCount > 0 && m_pieces.size() + 1 == maxCount)
            continue; // the last allowed piece takes the rest
        std::string_view piece = all.substr(start, i - start);
        if (!(removeEmpty && piece.empty()))
            m_pieces.push_back(piece);
        start = i + 1;
    }
}

} // namespace Zudorozid::String
