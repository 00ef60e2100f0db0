#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Zudorozid::String {

// Splits a text at one separator byte and keeps the pieces as views into its own copy
// of the text. The separator 's' stands for any white space byte.
// Empty pieces are kept unless `removeEmpty` is set: n separators give n + 1 pieces.
// `maxCount` > 0 caps the number of pieces; the last one then holds the rest unsplit.
class CConstVarList {
public:
    CConstVarList(std::string text, size_t maxCount = 0, char separator = ',', bool removeEmpty = false);

    CConstVarList(const CConstVarList&) = delete;
    CConstVarList& operator=(const CConstVarList&) = delete;

    size_t size() const { return m_pieces.size(); }
    bool empty() const { return m_pieces.empty(); }
    std::string_view operator[](size_t i) const { return m_pieces[i]; }
    auto begin() const { return m_pieces.begin(); }
    auto end() const { return m_pieces.end(); }

private:
    std::string m_text;
    std::vector<std::string_view> m_pieces;
};

} // namespace Zudorozid::String
