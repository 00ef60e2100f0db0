/*
 * Prepares what text drawing needs: a shared pango context, cached font descriptions, and strings
 * made fit for a one-line display. Drawing code first brings the context up to date with its cairo
 * target, then lays text out with a description from the font cache. The warm-up runs that same
 * path once on a throwaway surface, filling the caches that later calls read. The context and the
 * caches have no lock, so a warm-up thread must be joined before other code touches them. GLib
 * messages go through a writer function into the toolkit log.
 */
#include "platform/toolkit/TextRendering.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <glib.h>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/toolkit/CPalette.hpp"
#include "platform/toolkit/ToolkitLog.hpp"
#include "platform/util/StringUtils.hpp"

namespace Vazarovizid::TextRendering {

namespace {

PangoContext* g_context = nullptr;
// The transformation last given to the context. All zeros is no usable cairo matrix, so the first
// update always goes through.
cairo_matrix_t g_lastMatrix = {0, 0, 0, 0, 0, 0};

struct SFontKey {
    std::string family;
    float pt;
    bool operator<(const SFontKey& o) const { return pt != o.pt ? pt < o.pt : family < o.family; }
};

struct SFontDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
// Nothing is erased from this map and its nodes do not move, so the pointers font() hands out stay
// valid until the program's static objects are destroyed.
std::map<SFontKey, std::unique_ptr<PangoFontDescription, SFontDeleter>> g_fonts;
std::map<std::string, bool> g_familyKnown;

// Compares the name with each family of the font map, ignoring ASCII case. Misses are remembered
// as well as hits, so the list is walked once per spelling, and a family installed while the
// program runs is not noticed if it was asked for before.
bool familyInstalled(const std::string& family) {
    if (auto it = g_familyKnown.find(family); it != g_familyKnown.end())
        return it->second;
    bool found = false;
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(pango_context_get_font_map(context()), &families, &n);
    for (int i = 0; i < n && !found; ++i)
        found = Zudorozid::String::toLowerAscii(pango_font_family_get_name(families[i])) ==
                Zudorozid::String::toLowerAscii(family);
    // Only the array is ours to free; the families belong to the font map.
    g_free(families);
    g_familyKnown[family] = found;
    return found;
}

// The cast matters where char is signed: bytes from 0x80 up, which make up multi-byte UTF-8
// characters, would be negative there and count as below 0x20.
bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

GLogWriterOutput logWriter(GLogLevelFlags level, const GLogField* fields, gsize nFields, gpointer) {
    std::string_view domain = "glib", message;
    for (gsize i = 0; i < nFields; ++i) {
        const std::string_view key = fields[i].key;
        // GLib gives a length of -1 for a value that ends in a null byte; with another length the
        // value need not end in one.
        if (fields[i].length != -1 && key == "MESSAGE")
            message = std::string_view(static_cast<const char*>(fields[i].value), fields[i].length);
        else if (key == "MESSAGE")
            message = static_cast<const char*>(fields[i].value);
        else if (key == "GLIB_DOMAIN" && fields[i].value)
            domain = static_cast<const char*>(fields[i].value);
    }
    // Levels below a warning (message, info, debug) stay at trace.
    eToolkitLogLevel ours = TOOLKIT_TRACE;
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
        ours = TOOLKIT_ERR;
    else if (level & G_LOG_LEVEL_WARNING)
        ours = TOOLKIT_WARN;
    toolkitLog(ours, "{}: {}", domain, message);
    // Reported as handled even when no log function is set; the message is then dropped.
    return G_LOG_WRITER_HANDLED;
}

} // namespace

PangoContext* context() {
    if (!g_context) {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        // Pango's default font map is per thread. Text from any thread goes through this one
        // context, so fonts loaded by the warm-up thread serve the main thread later.
        g_context = pango_font_map_create_context(map);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_SLIGHT);
        // Metrics must not snap to the pixel grid, or sizes would change with the scale.
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(g_context, opts);
        cairo_font_options_destroy(opts);
    }
    return g_context;
}

void updateContext(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The translation only moves the text and does not affect its shaping, so drawing at another
    // place does not count as a change.
    m.x0 = m.y0 = 0;
    if (m.xx == g_lastMatrix.xx && m.yy == g_lastMatrix.yy && m.xy == g_lastMatrix.xy && m.yx == g_lastMatrix.yx)
        return;
    g_lastMatrix = m;
    pango_cairo_update_context(cr, context());
}

const PangoFontDescription* font(const std::string& family, float pt) {
    const auto palette = CPalette::current();
    // Keyed by the family asked for in the end: the palette's default may change (a theme).
    SFontKey key{family.empty() ? palette->m_defaultFontFamily : family, pt};
    if (auto it = g_fonts.find(key); it != g_fonts.end())
        return it->second.get();
    // An explicit size goes last, so a family name that ends in a number ("Font 3270") is not
    // read as a size.
    const std::string size = fmt::format(" {}", pt);
    std::string wanted = key.family + size;
    PangoFontDescription* desc = pango_font_description_from_string(wanted.c_str());
    const char* parsedFamily = pango_font_description_get_family(desc);
    if (!parsedFamily || !familyInstalled(parsedFamily)) {
        pango_font_description_free(desc);
        desc = pango_font_description_from_string((palette->m_defaultFontFamily + size).c_str());
    }
    // Sets the size from the number itself, whatever the parser made of the text. Pango counts in
    // 1/1024 points: 10.5 becomes 10752.
    pango_font_description_set_size(desc, static_cast<gint>(pt * PANGO_SCALE));
    auto [it, _] = g_fonts.emplace(key, std::unique_ptr<PangoFontDescription, SFontDeleter>(desc));
    return it->second.get();
}

// Lets pango parse the text, then takes the size out and writes the rest back as text. "DejaVu
// Sans Bold 11" gives the size 11264 / 1024 = 11 and the family "DejaVu Sans Bold", style words
// included.
Zudorozid::Result<SFontSetting> parseFontSetting(std::string_view text) {
    const std::string copy(text);
    PangoFontDescription* desc = pango_font_description_from_string(copy.c_str());
    const PangoFontMask set = pango_font_description_get_set_fields(desc);
    SFontSetting out;
    const bool hasSize = set & PANGO_FONT_MASK_SIZE;
    const bool absolute = hasSize && pango_font_description_get_size_is_absolute(desc);
    out.pt = hasSize ? static_cast<float>(pango_font_description_get_size(desc)) / PANGO_SCALE : 0.F;
    const char* family = pango_font_description_get_family(desc);
    std::string lastWord = family ? family : "";
    if (const size_t space = lastWord.rfind(' '); space != std::string::npos)
        lastWord.erase(0, space + 1);
    // A trailing number that pango did not take as a size stays in the family as its last word. It
    // is caught here, since the size would otherwise merely look absent.
    const bool familyEndsInNumber =
        !lastWord.empty() && lastWord.find_first_not_of("+-.0123456789") == std::string::npos;
    pango_font_description_unset_fields(desc, PANGO_FONT_MASK_SIZE);
    if (family) {
        char* rest = pango_font_description_to_string(desc);
        out.family = rest;
        g_free(rest);
    }
    // `family` pointed into the description, so from here on it may only be tested for null, not
    // read.
    pango_font_description_free(desc);

    if (!family && !hasSize)
        return Zudorozid::Err("names neither a font family nor a size");
    if (absolute)
        return Zudorozid::Err("needs its size in points, not pixels");
    if (familyEndsInNumber || (hasSize && (out.pt < MIN_FONT_PT || out.pt > MAX_FONT_PT)))
        return Zudorozid::Err(fmt::format("needs a size from {:g} to {:g} points", MIN_FONT_PT, MAX_FONT_PT));
    return out;
}

void warmUp() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1024, 32);
    cairo_t* cr = cairo_create(surface);
    updateContext(cr);
    PangoLayout* layout = pango_layout_new(context());
    pango_layout_set_font_description(layout, font("", CPalette::current()->m_fontSizePt));
    // Every printable ASCII character once: most labels then draw from cached glyphs.
    std::string ascii;
    for (char c = 0x20; c < 0x7f; ++c)
        ascii += c;
    pango_layout_set_text(layout, ascii.c_str(), static_cast<int>(ascii.size()));
    pango_cairo_show_layout(cr, layout);
    // And in bold, which rows mark matched characters with: the first query then finds that
    // face loaded too.
    PangoAttrList* bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_layout_set_attributes(layout, bold);
    pango_attr_list_unref(bold);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    familyInstalled(CPalette::current()->m_defaultFontFamily);
}

namespace {

// The warm-up's thread, waited for at exit too when no window came to need it.
struct SWarming {
    std::thread thread;
    bool done = false;
    // Destroying a std::thread that is still joinable would terminate the program.
    ~SWarming() {
        if (thread.joinable())
            thread.join();
    }
};

SWarming& warming() {
    static SWarming w;
    return w;
}

} // namespace

void startWarmUp() {
    SWarming& w = warming();
    if (w.done || w.thread.joinable())
        return;
    // Done before the thread exists, so that pango's messages during the warm-up already reach our
    // log and the unsynchronized flag in routeGLibLogging() is not touched from two threads.
    routeGLibLogging();
    try {
        w.thread = std::thread(warmUp);
    } catch (const std::system_error&) {
        // finishWarmUp() warms up instead.
    }
}

void finishWarmUp() {
    SWarming& w = warming();
    if (w.done)
        return;
    // Joining makes everything the thread wrote to the context and the caches visible here. A
    // thread that was never started, or failed to start, is not joinable, so the work runs on the
    // caller instead.
    if (w.thread.joinable())
        w.thread.join();
    else
        warmUp();
    w.done = true;
}

bool printable(std::string_view utf8) {
    return !utf8.empty() && std::none_of(utf8.begin(), utf8.end(), isControl);
}

std::string displayable(std::string_view text) {
    std::string spaced(text);
    // Replacing single bytes cannot split a character, as the bytes of multi-byte ones are all
    // 0x80 or above. It has to come before the validation: null bytes become spaces too, and would
    // otherwise fail the check and end the copy of `valid` early.
    std::replace_if(spaced.begin(), spaced.end(), isControl, ' ');
    if (g_utf8_validate(spaced.data(), static_cast<gssize>(spaced.size()), nullptr))
        return spaced;
    gchar* valid = g_utf8_make_valid(spaced.data(), static_cast<gssize>(spaced.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

std::string pastedText(std::string text, size_t limit) {
    if (text.size() > limit) {
        // Cut before the character the limit falls into.
        size_t end = limit;
        // text[end] is the first byte cut off; while it continues a character, the cut moves back.
        // "abc€d" with a limit of 5 would split the three bytes of "€", so the cut goes back to 3
        // and leaves "abc".
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
    }
    // "\r\n" is one line break, so it becomes one space.
    size_t pos = 0;
    while ((pos = text.find("\r\n", pos)) != std::string::npos)
        text.erase(pos, 1);
    return displayable(text);
}

void routeGLibLogging() {
    static bool done = false;
    if (done)
        return;
    done = true;
    g_log_set_writer_func(logWriter, nullptr, nullptr);
}

} // namespace Vazarovizid::TextRendering
