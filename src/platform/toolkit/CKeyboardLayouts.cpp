/*
 * Builds, per layout of an xkb keymap, a table from key position to character and its inverse,
 * then uses the two to turn text typed in the wrong layout into what the same keys would have
 * given in another. The constructor fills the tables once; retype() decodes the text one code
 * point at a time, maps each through the tables and encodes it again. otherLayoutTexts() runs
 * retype() for each layout and filters the results.
 */
#include "platform/toolkit/CKeyboardLayouts.hpp"

#include <algorithm>

namespace Vazarovizid {

namespace {

// The next code point of `text` at `i`, advancing `i`; a malformed byte comes back as itself
// (above 0x10FFFF it could not be confused with a character) and is copied through unchanged.
char32_t nextCodePoint(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length; a stray continuation byte matches none
    // of them and gets 0.
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0x80000000u | lead;
    }
    // The mask keeps the payload bits of the lead byte. For D0 B9 the length is 2, the mask 0x1F
    // and the start value 0x10; the next byte adds 0x39, giving 0x439.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Steps over the lead byte alone, so the byte that broke the sequence is decoded
            // afresh and can still start a character.
            ++i;
            return 0x80000000u | lead;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += length;
    return c;
}

void appendCodePoint(std::string& out, char32_t c) {
    // Undoes the marking done by nextCodePoint(), so a malformed byte leaves exactly as it came
    // in.
    if (c & 0x80000000u) {
        out += static_cast<char>(c & 0xFF);
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

CKeyboardLayouts::CKeyboardLayouts(xkb_keymap* keymap) {
    if (!keymap)
        return;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
    m_layouts.resize(layouts);
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap), last = xkb_keymap_max_keycode(keymap);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        SLayout& table = m_layouts[layout];
        // Lowest level first over all keys, so a character on a base level of some key wins
        // over the same character behind Shift or AltGr on another.
        for (uint32_t level = 0; level < MAX_LEVELS; ++level) {
            // Both ends of the keycode range are valid keycodes, hence the inclusive bound.
            for (xkb_keycode_t key = first; key <= last; ++key) {
                if (level >= xkb_keymap_num_levels_for_key(keymap, key, layout))
                    continue;
                const xkb_keysym_t* syms = nullptr;
                // Only a level that gives exactly one keysym is used; with none or several there
                // is no single character to record.
                if (xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms) != 1)
                    continue;
                const char32_t c = xkb_keysym_to_utf32(syms[0]);
                if (c < 0x20 || c == 0x7F)
                    continue; // nothing typed (0), or a control character
                // Keycode 24 at level 1 becomes 24 * 4 + 1 = 97. The number is the same in each
                // layout, which lets retype() carry a position from one table to another.
                const KeyLevel at = key * MAX_LEVELS + level;
                table.characterOf.emplace(at, c);
                // emplace() leaves an existing entry alone, so the loop order decides which key a
                // character belongs to.
                table.keyOf.emplace(c, at);
            }
        }
    }
}

std::string CKeyboardLayouts::retype(std::string_view text, size_t layout) const {
    if (layout >= m_layouts.size())
        return std::string(text);
    const SLayout& target = m_layouts[layout];
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        char32_t typed = c;
        if (!target.keyOf.contains(c)) {
            for (size_t other = 0; other < m_layouts.size(); ++other) {
                if (other == layout)
                    continue;
                // With a US and a Russian layout, q sits at keycode 24, level 0, so position 96;
                // the Russian table holds й there, and q becomes й.
                const auto key = m_layouts[other].keyOf.find(c);
                if (key == m_layouts[other].keyOf.end())
                    continue;
                if (const auto there = target.characterOf.find(key->second); there != target.characterOf.end())
                    typed = there->second;
                // The first layout that knows the character settles it, even if the target has
                // nothing at that position.
                break;
            }
        }
        appendCodePoint(out, typed);
    }
    return out;
}

std::vector<std::string> CKeyboardLayouts::otherLayoutTexts(std::string_view text) const {
    std::vector<std::string> out;
    if (m_layouts.size() < 2)
        return out;
    for (size_t layout = 0; layout < m_layouts.size(); ++layout) {
        std::string retyped = retype(text, layout);
        // The layout that typed the text normally gives it back unchanged, which this test drops
        // without having to know which layout that was.
        if (retyped != text && std::find(out.begin(), out.end(), retyped) == out.end())
            out.push_back(std::move(retyped));
    }
    return out;
}

} // namespace Vazarovizid
