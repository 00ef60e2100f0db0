#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/util/StringUtils.hpp"

// A result's search strings split into words once, when the result is built, so that no
// search splits them again on every keystroke. Words are found at white space bytes, empty
// pieces dropped, exactly as the matcher splits. Holds positions only: the strings stay where
// the result keeps them and must not change while this exists. Read-only after construction,
// so scoring threads may share it.
class CFuzzyWords {
public:
    struct SWord {
        uint64_t mask;   // one bit per byte value modulo 64 (a quick "cannot contain" test)
        uint32_t offset; // in its string
        uint32_t size;
    };

    CFuzzyWords() = default;
    explicit CFuzzyWords(std::span<const std::string_view> strings);

    // Number of strings it was built from.
    size_t stringCount() const { return m_ends.size(); }
    // The words of string `i`.
    std::span<const SWord> words(size_t i) const {
        const uint32_t begin = i == 0 ? 0 : m_ends[i - 1];
        return {m_words.data() + begin, m_ends[i] - begin};
    }

    // Replaces `out` with the words of `text`.
    static void split(std::string_view text, std::vector<SWord>& out);
    // Whether `text` is one word: not empty, no white space byte.
    static bool isOneWord(std::string_view text);
    // Whether `c` separates words (Zudorozid::String::isSpace), by table: asked for every byte.
    static bool isSpaceByte(char c) { return SPACE_TABLE[static_cast<unsigned char>(c)]; }

private:
    static constexpr std::array<bool, 256> SPACE_TABLE = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[c] = Zudorozid::String::isSpace(static_cast<char>(c));
        return table;
    }();

    std::vector<SWord> m_words;
    std::vector<uint32_t> m_ends; // per string: one past its last word in m_words
};
