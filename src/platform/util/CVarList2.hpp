#pragma once

#include <string>
#include <vector>

namespace Zudorozid::String {

// Splits a text at one separator byte into owned pieces. The separator 's' stands for any
// white space byte. Empty pieces are kept unless `removeEmpty` is set. With `escapes` on,
// a backslash before the separator or before another backslash makes that byte literal and
// is dropped ("\;" is a ";" that does not split, "\\" one backslash); any other backslash is
// kept with the byte after it. `maxCount` > 0 caps the number of pieces.
class CVarList2 {
public:
    CVarList2(const std::string& text, size_t maxCount = 0, char separator = ',', bool removeEmpty = false,
              bool escapes = false);

    size_t size() const { return m_pieces.size(); }
    bool empty() const { return m_pieces.empty(); }
    const std::string& operator[](size_t i) const { return m_pieces[i]; }
    auto begin() const { return m_pieces.begin(); }
    auto end() const { return m_pieces.end(); }
    const std::vector<std::string>& pieces() const { return m_pieces; }

private:
    std::vector<std::string> m_pieces;
};

} // namespace Zudorozid::String
