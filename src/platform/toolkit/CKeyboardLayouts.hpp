#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <xkbcommon/xkbcommon.h>

namespace Vazarovizid {

// Which character each key gives in each layout (group) of a keymap, and which key gives each
// character, for retyping text as if another layout had been active. Built once per keymap;
// read-only afterwards, so any thread may use it.
class CKeyboardLayouts {
public:
    // Reads every key, layout and shift level of `keymap` (which it does not keep).
    explicit CKeyboardLayouts(xkb_keymap* keymap);

    size_t layoutCount() const { return m_layouts.size(); }

    // `text` as the same keys would have typed it in layout `layout`: a character that layout
    // types itself stays; any other is looked up on the keys of the other layouts (in layout
    // order, the lowest shift level first) and becomes what that key gives in `layout`.
    // Characters no key gives, or whose key gives nothing there, stay as they are.
    std::string retype(std::string_view text, size_t layout) const;
    // retype() into every layout, without the versions equal to `text` and without repeats.
    std::vector<std::string> otherLayoutTexts(std::string_view text) const;

private:
    // A key and shift level, as one number: keycode * MAX_LEVELS + level.
    using KeyLevel = uint32_t;
    static constexpr uint32_t MAX_LEVELS = 4; // base, Shift, AltGr, Shift+AltGr

    struct SLayout {
        std::unordered_map<KeyLevel, char32_t> characterOf;
        std::unordered_map<char32_t, KeyLevel> keyOf; // the first key and lowest level
    };
    std::vector<SLayout> m_layouts;
};

} // namespace Vazarovizid
