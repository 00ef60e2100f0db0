/*
 * Turns an icon file's bytes into a square cairo surface. readIconFile() loads the bytes, sniff()
 * tells the format from their start, and rasterize() draws them in the format it is given. PNG
 * data is fed to cairo from memory through a stream callback, while SVG goes through two functions
 * looked up at run time. A surface that rasterize() returns belongs to the caller.
 */
#include "platform/toolkit/IconImage.hpp"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <librsvg/rsvg.h>
#include <string_view>

#include "platform/toolkit/ToolkitLog.hpp"
#include "platform/util/ReadFile.hpp"

namespace Vazarovizid::IconImage {

namespace {

constexpr size_t MAX_ICON_BYTES = 8 * 1024 * 1024; // larger files are not icons

constexpr uint32_t MAX_PNG_SIDE = 4096; // a small file can claim a huge image; decoding it would take gigabytes

// The two calls of the SVG code we make, found in it when the first SVG is drawn.
struct SVectorDrawing {
    using PNewFromData = RsvgHandle* (*)(const guint8*, gsize, GError**);
    using PRenderDocument = gboolean (*)(RsvgHandle*, cairo_t*, const RsvgRectangle*, GError**);
    PNewFromData newFromData = nullptr;
    PRenderDocument renderDocument = nullptr;
};

// Null when the SVG code cannot be loaded (said once); it stays loaded for the process's life.
const SVectorDrawing* vectorDrawing() {
    static const SVectorDrawing loaded = [] {
        SVectorDrawing calls;
        void* library = ::dlopen(TOOLKIT_SVG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library) {
            calls.newFromData =
                reinterpret_cast<SVectorDrawing::PNewFromData>(::dlsym(library, "rsvg_handle_new_from_data"));
            calls.renderDocument =
                reinterpret_cast<SVectorDrawing::PRenderDocument>(::dlsym(library, "rsvg_handle_render_document"));
        }
        // Both functions or neither: clearing the pair lets the return below test newFromData
        // alone. The failure is kept too, so later calls do not try again.
        if (!calls.newFromData || !calls.renderDocument) {
            const char* error = ::dlerror();
            toolkitLog(TOOLKIT_TRACE, "icons: cannot draw an SVG: {}", error ? error : TOOLKIT_SVG_LIBRARY);
            calls = {};
        }
        return calls;
    }();
    return loaded.newFromData ? &loaded : nullptr;
}

// The caller must ensure that four bytes exist from `at` on. Bytes 00 00 01 00 give 256; the
// unsigned cast keeps bytes from 0x80 up from sign-extending into the higher bits.
uint32_t bigEndian32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

struct SPngReader {
    const std::string* bytes;
    size_t pos;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<SPngReader*>(closure);
    // A truncated file ends as a read error, which cairo reports through the surface status, not
    // as a partial copy.
    if (r->pos + length > r->bytes->size())
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes->data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

bool readIconFile(const std::string& path, std::string& out) {
    // On failure `out` is left alone, and an empty file counts as a failure.
    auto content = Zudorozid::OS::readRegularFile(path, {.maxBytes = MAX_ICON_BYTES});
    if (!content || content->empty())
        return false;
    out = std::move(*content);
    return true;
}

eFormat sniff(const std::string& bytes) {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        // The header chunk comes first: width and height at bytes 16 and 20.
        if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
            return eFormat::NONE;
        const uint32_t w = bigEndian32(bytes, 16), h = bigEndian32(bytes, 20);
        return w > 0 && h > 0 && w <= MAX_PNG_SIDE && h <= MAX_PNG_SIDE ? eFormat::PNG : eFormat::NONE;
    }
    // Only the two magic bytes are checked, so a gzip of something else passes here and fails
    // later in rasterize().
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
        static_cast<unsigned char>(bytes[1]) == 0x8b)
        return eFormat::SVG; // gzip: an SVGZ
    // An XML declaration or comments may come before the root tag, so the tag is searched for, but
    // only in the first 4096 bytes.
    const std::string_view head = std::string_view(bytes).substr(0, 4096);
    if (head.find("<svg") != std::string_view::npos)
        return eFormat::SVG;
    return eFormat::NONE;
}

cairo_surface_t* rasterize(const std::string& bytes, eFormat format, int pixels) {
    // New ARGB32 surfaces start transparent, so the bands beside a non-square image stay clear.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    cairo_t* cr = cairo_create(out);
    bool ok = false;
    if (format == eFormat::PNG) {
        SPngReader reader{&bytes, 0};
        cairo_surface_t* png = cairo_image_surface_create_from_png_stream(readPng, &reader);
        if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
            const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
            if (w > 0 && h > 0) {
                // The smaller ratio fits both sides: a 64 by 32 image at 32 pixels gets f = 0.5,
                // covers 32 by 16 and starts 8 pixels down.
                const double f = std::min(static_cast<double>(pixels) / w, static_cast<double>(pixels) / h);
                cairo_translate(cr, (pixels - w * f) / 2.0, (pixels - h * f) / 2.0);
                cairo_scale(cr, f, f);
                cairo_set_source_surface(cr, png, 0, 0);
                // The filter belongs to the source pattern, so it has to be set after the source.
                cairo_pattern_set_filter(cairo_get_source(cr), f < 1 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
                cairo_paint(cr);
                ok = true;
            }
        }
        cairo_surface_destroy(png);
    } else if (const SVectorDrawing* svg = format == eFormat::SVG ? vectorDrawing() : nullptr) {
        GError* error = nullptr;
        RsvgHandle* handle = svg->newFromData(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error);
        if (handle) {
            RsvgRectangle viewport{0, 0, static_cast<double>(pixels), static_cast<double>(pixels)};
            ok = svg->renderDocument(handle, cr, &viewport, &error);
            g_object_unref(handle);
        }
        if (error) {
            toolkitLog(TOOLKIT_TRACE, "icons: cannot draw an SVG: {}", error->message);
            g_error_free(error);
        }
    }
    cairo_destroy(cr);
    if (!ok) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    // Finishes pending drawing so that the pixels can be read directly.
    cairo_surface_flush(out);
    return out;
}

} // namespace Vazarovizid::IconImage
