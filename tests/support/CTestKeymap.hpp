#pragma once

#include <xkbcommon/xkbcommon.h>

// A keymap compiled from rules and layout names ("us,ru") out of the system's xkb data, as a
// compositor would build it; null when that data is missing. Owns the keymap and its context.
class CTestKeymap {
public:
    explicit CTestKeymap(const char* layouts) {
        m_context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        if (!m_context)
            return;
        xkb_rule_names names = {};
        names.rules = "evdev";
        names.model = "pc105";
        names.layout = layouts;
        m_keymap = xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~CTestKeymap() {
        if (m_keymap)
            xkb_keymap_unref(m_keymap);
        if (m_context)
            xkb_context_unref(m_context);
    }
    CTestKeymap(const CTestKeymap&) = delete;
    CTestKeymap& operator=(const CTestKeymap&) = delete;

    xkb_keymap* get() const { return m_keymap; }

private:
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
};
