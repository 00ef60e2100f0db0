#include "query/CFuzzyWords.hpp"

CFuzzyWords::CFuzzyWords(std::span<const std::string_view> strings) {
    std::vector<SWord> words;
    m_ends.reserve(strings.size());
    for (std::string_view s : strings) {
        split(s, words);
        m_words.insert(m_words.end(), words.begin(), words.end());
        m_ends.push_back(static_cast<uint32_t>(m_words.size()));
    }
    m_words.shrink_to_fit();
}

void CFuzzyWords::split(std::string_view text, std::vector<SWord>& out) {
    out.clear();
    const char* const base = text.data();
    const char* p = base;
    const char* const end = p + text.size();
    while (p < end) {
        while (p < end && isSpaceByte(*p))
            ++p;
        const char* start = p;
        uint64_t mask = 0;
        while (p < end && !isSpaceByte(*p))
            mask |= uint64_t{1} << (static_cast<unsigned char>(*p++) & 63);
        if (p > start)
            out.push_back({mask, static_cast<uint32_t>(start - base), static_cast<uint32_t>(p - start)});
    }
}
