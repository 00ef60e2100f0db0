#include "query/CFuzzyWords.hpp"

#include <cstring>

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

namespace {

// Whether any of the eight bytes of `block` is below 0x21, where every white space byte lies:
// the classic test for a byte below a bound, exact for bytes under 0x80 and never set by the
// bytes from 0x80 up (those of UTF-8 sequences).
inline bool mayHoldSpace(uint64_t block) {
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGHS = 0x8080808080808080ull;
    return ((block - ONES * 0x21) & ~block & HIGHS) != 0;
}

inline uint64_t bitOf(unsigned char c) {
    return uint64_t{1} << (c & 63);
}

} // namespace

bool CFuzzyWords::isOneWord(std::string_view text) {
    if (text.empty())
        return false;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t block;
        std::memcpy(&block, text.data() + i, 8);
        if (mayHoldSpace(block))
            break;
    }
    for (; i < text.size(); ++i)
        if (isSpaceByte(text[i]))
            return false;
    return true;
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
        uint64_t mask = 0, mask2 = 0;
        // Most words are long runs without a space: eight bytes at a time until a block may
        // hold one, then byte by byte.
        while (end - p >= 8) {
            uint64_t block;
            std::memcpy(&block, p, 8);
            if (mayHoldSpace(block))
                break;
            const auto* b = reinterpret_cast<const unsigned char*>(p);
            mask |= bitOf(b[0]) | bitOf(b[1]) | bitOf(b[2]) | bitOf(b[3]);
            mask2 |= bitOf(b[4]) | bitOf(b[5]) | bitOf(b[6]) | bitOf(b[7]);
            p += 8;
        }
        while (p < end && !isSpaceByte(*p))
            mask |= bitOf(static_cast<unsigned char>(*p++));
        if (p > start)
            out.push_back({mask | mask2, static_cast<uint32_t>(start - base), static_cast<uint32_t>(p - start)});
    }
}
