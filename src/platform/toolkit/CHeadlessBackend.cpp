/*
 * Runs the toolkit without a display by drawing into a cairo image surface. The backend holds the
 * event loop, palette and clipboard, and forwards injected input to the window made last, which it
 * references only weakly. Input changes the element tree, and render() then repaints the damaged
 * region if a frame is needed. Tests normally inject, call runUntilIdle() and then read pixels or
 * the frame count.
 */
#include "platform/toolkit/CHeadlessBackend.hpp"

#include <cmath>

#include "platform/toolkit/CSystemIconProvider.hpp"
#include "platform/toolkit/CWindowCore.hpp"
#include "platform/toolkit/TextRendering.hpp"

namespace Vazarovizid {

using Zudorozid::Math::Vector2D;
using Zudorozid::Memory::CSharedPointer;

// A window that draws into memory when asked.
class CHeadlessWindow : public CWindowCore {
public:
    CHeadlessWindow(const CWindowBuilder::SData& data, CHeadlessBackend* backend, double scale)
        : CWindowCore(data), m_backend(backend) {
        setScale(scale);
    }
    ~CHeadlessWindow() override {
        if (m_surface)
            cairo_surface_destroy(m_surface);
    }

    void open() override {
        if (m_open)
            return;
        m_open = true;
        damageAll();
    }
    // The surface is kept, so reopening at the same pixel size repaints it instead of allocating
    // another.
    void close() override {
        m_open = false;
        handlePointerLeave();
    }
    bool isOpen() const override { return m_open; }

    void requestPaste(std::weak_ptr<IElement> requester) override {
        // Like a real clipboard read, the text arrives later on the loop.
        // The window may be gone by then.
        m_backend->post([alive = std::weak_ptr<bool>(m_alive), this, requester, text = m_backend->clipboard()] {
            if (text && alive.lock())
                deliverPaste(requester, TextRendering::pastedText(*text, TextRendering::PASTE_LIMIT));
        });
    }

    // Draws what changed since the last frame (all of it into a new surface).
    cairo_surface_t* render() {
        if (!m_open)
            return nullptr;
        // Pixel size is logical size times scale, rounded: 101 units at scale 1.5 give 151.5,
        // hence 152 pixels.
        const int w = static_cast<int>(std::lround(logicalSize().x * scale()));
        const int h = static_cast<int>(std::lround(logicalSize().y * scale()));
        if (m_surface &&
            (cairo_image_surface_get_width(m_surface) != w || cairo_image_surface_get_height(m_surface) != h)) {
            // A surface cannot change size, so a different pixel size means a new one. Pointers
            // returned by earlier render() calls are invalid from here on.
            cairo_surface_destroy(m_surface);
            m_surface = nullptr;
        }
        const bool fresh = !m_surface;
        if (fresh)
            m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (fresh || needsFrame()) {
            // For a new surface the damage is replaced by the full area, because none of its
            // pixels have been drawn yet.
            SBox region = takeDamage(w, h);
            if (fresh)
                region = {{0, 0}, {static_cast<double>(w), static_cast<double>(h)}};
            cairo_t* cr = cairo_create(m_surface);
            draw(cr, w, h, region);
            cairo_destroy(cr);
            // Cairo requires a flush before the pixels are read directly, as pixelAt() does.
            cairo_surface_flush(m_surface);
            ++m_frames;
            m_events.frameCommitted.emit();
        }
        return m_surface;
    }

    size_t frames() const { return m_frames; }

private:
    CHeadlessBackend* m_backend;
    bool m_open = false;
    // Owned by the window; callers of render() only borrow it.
    cairo_surface_t* m_surface = nullptr;
    size_t m_frames = 0;
    // Dies with the window, which tells a pending paste closure that `this` is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

CHeadlessBackend::CHeadlessBackend(const SHeadlessOptions& options)
    : m_options(options), m_palette(CPalette::makeDefault()) {
    // The current palette is global, so constructing another backend replaces it for elements of
    // this one too.
    CPalette::setCurrent(m_palette);
    TextRendering::routeGLibLogging();
    if (options.loadFonts)
        TextRendering::warmUp();
}

CHeadlessBackend::~CHeadlessBackend() = default;

CSharedPointer<ISystemIconProvider> CHeadlessBackend::systemIcons() {
    // Made on first use: most tests never look an icon up, and the index costs a folder walk.
    if (!m_icons)
        m_icons = Zudorozid::Memory::makeShared<CSystemIconProvider>();
    return m_icons;
}

CSharedPointer<IWindow> CHeadlessBackend::makeWindow(const CWindowBuilder::SData& data) {
    auto w = Zudorozid::Memory::makeShared<CHeadlessWindow>(data, this, m_options.scale);
    // Only a weak reference: the caller must keep the window alive, or injected input goes nowhere
    // and render() returns null.
    m_window = w;
    return w;
}

CSharedPointer<IWindow> CHeadlessBackend::window() const {
    return m_window.lock();
}

void CHeadlessBackend::injectKey(const Input::SKeyboardKeyEvent& event) {
    auto w = m_window.lock();
    if (w && w->isOpen())
        w->handleKey(event);
}

void CHeadlessBackend::pressKey(uint32_t keysym, const std::string& utf8, uint32_t modifiers) {
    injectKey({keysym, true, utf8, modifiers, false});
    // The release carries no text, so the character is attached to the press alone.
    injectKey({keysym, false, "", modifiers, false});
}

void CHeadlessBackend::typeText(const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
        size_t len = 1;
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length of the UTF-8 sequence. A stray continuation byte counts
        // as a single character, so the loop still advances.
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        const std::string ch = utf8.substr(i, len);
        // The keysym of a character is its code point plus 0x1000000 (or Latin-1 itself).
        uint32_t cp = 0;
        if (len == 1)
            cp = c;
        else {
            // The mask drops the length bits of the lead byte, and each following byte adds six
            // bits. For "€" (E2 82 AC) the mask is 0x0F, giving 2, then 0x82, then 0x20AC, so the
            // keysym is 0x10020AC. "é" yields 0xE9, which is below 0x100 and stays as it is.
            cp = c & (0xFF >> (len + 1));
            for (size_t k = 1; k < len && i + k < utf8.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        pressKey(cp < 0x100 ? cp : cp + 0x1000000, ch);
        i += len;
    }
}

void CHeadlessBackend::injectPointerMotion(const Vector2D& pos) {
    if (auto w = m_window.lock())
        w->handlePointerMotion(pos);
}

void CHeadlessBackend::injectPointerButton(uint32_t button, bool pressed) {
    if (auto w = m_window.lock())
        w->handlePointerButton(button, pressed);
}

void CHeadlessBackend::injectAxis(double dx, double dy) {
    if (auto w = m_window.lock())
        w->handleAxis(dx, dy);
}

void CHeadlessBackend::runUntilIdle() {
    // The loop goes first so that the frame shows the effects of its callbacks. Closures posted
    // while drawing wait for the next call.
    m_loop.runUntilIdle();
    if (auto w = m_window.lock())
        w->render();
}

cairo_surface_t* CHeadlessBackend::render() {
    auto w = m_window.lock();
    return w ? w->render() : nullptr;
}

size_t CHeadlessBackend::frameCount() const {
    auto w = m_window.lock();
    // The count belongs to the window, so it starts again at 0 when another is made.
    return w ? w->frames() : 0;
}

uint32_t CHeadlessBackend::pixelAt(int x, int y) {
    // Renders first, so reading a pixel can itself add a frame to frameCount().
    cairo_surface_t* s = render();
    if (!s || x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
        return 0;
    // The stride is in bytes and may exceed the visible width, so the row is located in bytes and
    // only then indexed as 32-bit pixels.
    const unsigned char* row =
        cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

bool CHeadlessBackend::writePNG(const std::string& path) {
    cairo_surface_t* s = render();
    return s && cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

} // namespace Vazarovizid
