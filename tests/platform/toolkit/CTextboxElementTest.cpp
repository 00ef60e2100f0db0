#include <glib.h>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/toolkit/CHeadlessBackend.hpp"
#include "platform/toolkit/CTextboxElement.hpp"

using namespace Vazarovizid;
using Zudorozid::Memory::CSharedPointer;

namespace {

struct SKey {
    uint32_t keysym;
    std::string utf8;
    uint32_t modifiers = 0;
};

SKey ch(const std::string& text) {
    return {0x1000000, text};
}
SKey key(uint32_t sym, uint32_t mods = 0) {
    return {sym, "", mods};
}
SKey ctrl(uint32_t sym) {
    // With Ctrl held, letters produce control characters, as xkbcommon reports them.
    return {sym, std::string(1, static_cast<char>(sym & 0x1f)), Input::MOD_CTRL};
}

struct SFixture {
    CSharedPointer<CHeadlessBackend> backend = IBackend::createHeadless({.scale = 1.0, .loadFonts = false});
    CSharedPointer<IWindow> window;
    CSharedPointer<CTextboxElement> box;
    std::vector<std::string> edits;
    std::vector<uint32_t> windowKeys;

    explicit SFixture(const std::string& initial = "") {
        box = CTextboxBuilder::begin()
                  ->placeholder("Search...")
                  ->defaultText(initial)
                  ->onTextEdited([this](CSharedPointer<CTextboxElement> b, const std::string& text) {
                      EXPECT_EQ(b, box);
                      edits.push_back(text);
                  })
                  ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_ABSOLUTE, {1, 28}})
                  ->commence();
        window = CWindowBuilder::begin()->backend(backend)->preferredSize({300, 100})->commence();
        window->m_rootElement->addChild(box);
        window->m_events.keyboardKey.registerStaticListener([this](const Input::SKeyboardKeyEvent& e) {
            if (e.pressed)
                windowKeys.push_back(e.keysym);
        });
        window->open();
        box->focus(true);
    }

    void press(const std::vector<SKey>& keys) {
        for (const auto& k : keys)
            backend->pressKey(k.keysym, k.utf8, k.modifiers);
        backend->runUntilIdle();
    }
};

} // namespace

// Keys in, text and caret out. The caret is a byte offset and must stay on character
// boundaries whatever the keys do to multi-byte text.
TEST(CTextboxElement, EditingKeys) {
    struct SCase {
        const char* what;
        std::string initial;
        std::vector<SKey> keys;
        std::string text;
        size_t caret;
        size_t edits;
    };
    const std::vector<SCase> cases = {
        {"typing appends at the caret", "", {ch("f"), ch("i"), ch("r"), ch("e")}, "fire", 4, 4},
        {"backspace removes one two-byte character", "héé", {key(XKB_KEY_BackSpace)}, "hé", 3, 1},
        {"left then backspace removes the euro sign", "a€b", {key(XKB_KEY_Left), key(XKB_KEY_BackSpace)}, "ab", 1, 1},
        {"delete removes the character after the caret", "€x", {key(XKB_KEY_Home), key(XKB_KEY_Delete)}, "x", 0, 1},
        {"a four-byte character goes whole", "😀a", {key(XKB_KEY_Left), key(XKB_KEY_BackSpace)}, "a", 0, 1},
        {"insert in the middle", "ac", {key(XKB_KEY_Left), ch("ß")}, "aßc", 3, 1},
        {"ctrl+backspace removes the word and the spaces after it",
         "foo bar  ",
         {key(XKB_KEY_BackSpace, Input::MOD_CTRL)},
         "foo ",
         4,
         1},
        {"ctrl+w removes the word before the caret", "echo héllo", {ctrl(XKB_KEY_w)}, "echo ", 5, 1},
        {"ctrl+u removes everything before the caret",
         "hello world",
         {key(XKB_KEY_Left), key(XKB_KEY_Left), key(XKB_KEY_Left), key(XKB_KEY_Left), key(XKB_KEY_Left),
          ctrl(XKB_KEY_u)},
         "world",
         0,
         1},
        {"ctrl+a and ctrl+e move to the ends",
         "bc",
         {ctrl(XKB_KEY_a), ch("a"), ctrl(XKB_KEY_e), ch("d")},
         "abcd",
         4,
         2},
        {"home and end", "mid", {key(XKB_KEY_Home), ch("<"), key(XKB_KEY_End), ch(">")}, "<mid>", 5, 2},
        {"ctrl+left and ctrl+right jump words",
         "one two",
         {key(XKB_KEY_Left, Input::MOD_CTRL), ch("X"), key(XKB_KEY_Right, Input::MOD_CTRL), ch("Y")},
         "one XtwoY",
         9,
         2},
        {"nothing to delete fires nothing",
         "",
         {key(XKB_KEY_BackSpace), key(XKB_KEY_Delete), ctrl(XKB_KEY_w), ctrl(XKB_KEY_u)},
         "",
         0,
         0},
        {"moving past the ends is harmless",
         "é",
         {key(XKB_KEY_Right), key(XKB_KEY_Left), key(XKB_KEY_Left)},
         "é",
         0,
         0},
        {"control characters are not text",
         "a",
         {ctrl(XKB_KEY_q), {XKB_KEY_Return, "\r"}, {XKB_KEY_Tab, "\t"}, {XKB_KEY_Escape, "\x1b"}},
         "a",
         1,
         0},
        {"the list keys leave the text alone",
         "ab",
         {key(XKB_KEY_Up), key(XKB_KEY_Down), key(XKB_KEY_KP_Enter)},
         "ab",
         2,
         0},
    };
    for (const auto& c : cases) {
        SFixture f(c.initial);
        f.press(c.keys);
        EXPECT_EQ(f.box->currentText(), c.text) << c.what;
        EXPECT_EQ(f.box->caret(), c.caret) << c.what;
        EXPECT_EQ(f.edits.size(), c.edits) << c.what;
        if (!f.edits.empty())
            EXPECT_EQ(f.edits.back(), c.text) << c.what;
    }
}

// Return, keypad Enter, Escape, Up and Down reach the window's key handler while the box has
// the focus; every key does, in fact, before the box sees it.
TEST(CTextboxElement, WindowSeesKeysWhileBoxHasFocus) {
    SFixture f;
    f.press(
        {key(XKB_KEY_Return), key(XKB_KEY_KP_Enter), key(XKB_KEY_Escape), key(XKB_KEY_Up), key(XKB_KEY_Down), ch("x")});
    EXPECT_EQ(f.windowKeys, (std::vector<uint32_t>{XKB_KEY_Return, XKB_KEY_KP_Enter, XKB_KEY_Escape, XKB_KEY_Up,
                                                   XKB_KEY_Down, 0x1000000}));
    EXPECT_EQ(f.box->currentText(), "x");
}

// Setting the text from the program is not an edit; typing into a box without the focus, or
// into a closed window, changes nothing.
TEST(CTextboxElement, ProgrammaticChangesAndFocus) {
    SFixture f("old");
    EXPECT_TRUE(f.edits.empty());
    f.box->rebuild()->defaultText("")->commence();
    EXPECT_EQ(f.box->currentText(), "");
    f.box->rebuild()->placeholder("Find")->commence(); // no defaultText: the text stays
    f.press({ch("a")});
    f.box->rebuild()->placeholder("Other")->commence();
    EXPECT_EQ(f.box->currentText(), "a");
    EXPECT_EQ(f.edits, std::vector<std::string>{"a"});

    f.box->focus(false);
    f.press({ch("b")});
    EXPECT_EQ(f.box->currentText(), "a");

    f.box->focus(true);
    f.window->close();
    f.press({ch("c")});
    EXPECT_EQ(f.box->currentText(), "a");
    f.window->open();
    f.press({ch("d")});
    EXPECT_EQ(f.box->currentText(), "ad");
}

// Ctrl+V and Shift+Insert paste the clipboard later on the loop, line breaks as spaces and
// invalid bytes made valid; an empty clipboard pastes nothing.
TEST(CTextboxElement, Paste) {
    SFixture f("x");
    f.backend->setClipboard(std::string("one\ntwo\r\nthree\tfour"));
    f.backend->pressKey(XKB_KEY_v, "\x16", Input::MOD_CTRL);
    EXPECT_EQ(f.box->currentText(), "x") << "a paste must not block the key handler";
    f.backend->runUntilIdle();
    EXPECT_EQ(f.box->currentText(), "xone two three four");
    EXPECT_EQ(f.edits.size(), 1U);

    f.backend->setClipboard(std::string("\xff\xfe") + "é");
    f.press({key(XKB_KEY_Home), key(XKB_KEY_Insert, Input::MOD_SHIFT)});
    const std::string text = f.box->currentText();
    EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
    EXPECT_NE(text.find("é"), std::string::npos);
    EXPECT_EQ(f.edits.size(), 2U);

    // At most 64 KiB are taken, and never half a character.
    SFixture big;
    big.backend->setClipboard(std::string(65535, 'a') + "é" + "tail");
    big.press({ctrl(XKB_KEY_v)});
    EXPECT_EQ(big.box->currentText(), std::string(65535, 'a'));

    f.backend->setClipboard(std::nullopt);
    f.press({ctrl(XKB_KEY_v)});
    EXPECT_EQ(f.edits.size(), 2U);

    // A paste still on its way when the window goes away is dropped.
    SFixture gone;
    gone.backend->setClipboard(std::string("late"));
    gone.backend->pressKey(XKB_KEY_v, "\x16", Input::MOD_CTRL);
    gone.window->m_rootElement->clearChildren();
    gone.window.reset();
    gone.backend->runUntilIdle();
    EXPECT_EQ(gone.box->currentText(), "");
}

// Drawing a focused box with text, an empty box with its placeholder, and very long text.
TEST(CTextboxElement, DrawsWithoutTrouble) {
    SFixture f;
    f.backend->runUntilIdle();
    const size_t before = f.backend->frameCount();
    f.press({ch(std::string(500, 'w'))});
    EXPECT_GT(f.backend->frameCount(), before);
    EXPECT_EQ(f.box->caret(), 500U);
}
