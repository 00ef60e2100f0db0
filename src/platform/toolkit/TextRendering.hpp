#pragma once

#include <cstddef>
#include <pango/pangocairo.h>
#include <string>
#include <string_view>

#include "platform/util/Result.hpp"

// The one pango context all text shares, font resolution and text clean-up.
namespace Vazarovizid::TextRendering {

// Loop thread only.
PangoContext* context();
// Brings cairo's current transformation into the shared context (only invalidates layouts when
// the scale changed).
void updateContext(cairo_t* cr);
// The description for `family` ("DejaVu Sans Bold Oblique") at `pt` points; a family no
// installed face matches falls back to the palette's default. Owned by the cache.
const PangoFontDescription* font(const std::string& family, float pt);
// A font setting as pango and fontconfig write one ("DejaVu Sans Bold 11"): the description
// without its size, and the size in points (0 when it gives none).
struct SFontSetting {
    std::string family;
    float pt = 0;
};
// Reads a font setting. Refused: text naming neither a family nor a size, a size in pixels,
// a size outside MIN_FONT_PT..MAX_FONT_PT, a family ending in a number that is not a size.
Zudorozid::Result<SFontSetting> parseFontSetting(std::string_view text);
constexpr float MIN_FONT_PT = 4.F;
constexpr float MAX_FONT_PT = 96.F;
// Loads the default font and shapes a line once, so the first window draws without waiting
// for font loading.
void warmUp();
// warmUp() on a thread of its own, for a program that has other work to do before its first
// window; nothing else may lay out or draw text until finishWarmUp() has returned. Does
// nothing once started. Main thread only, like finishWarmUp().
void startWarmUp();
// Waits for the warm-up startWarmUp() began; without one, warms up here. Then does nothing.
void finishWarmUp();
// True for text without control characters, and not empty: what a key press may type.
bool printable(std::string_view utf8);
// Valid UTF-8 with control characters (newlines included) turned into spaces.
std::string displayable(std::string_view text);
// Bytes of clipboard text a paste takes at most, whichever backend reads the clipboard.
constexpr size_t PASTE_LIMIT = 64 * 1024;
// Clipboard text as a one-line box takes it: at most `limit` bytes (never half a character),
// each line break one space, valid UTF-8.
std::string pastedText(std::string text, size_t limit);
// Routes GLib's log output (pango, fontconfig warnings) to our log.
void routeGLibLogging();

} // namespace Vazarovizid::TextRendering
