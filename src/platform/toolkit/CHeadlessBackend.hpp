#pragma once

#include <optional>
#include <string>

#include "platform/toolkit/IBackend.hpp"

namespace Vazarovizid {

class CHeadlessWindow;

// A backend without a display: the same element tree, layout and cairo drawing, into an image
// surface. Tests inject input and run the loop until nothing is left to do.
class CHeadlessBackend : public IBackend, public std::enable_shared_from_this<CHeadlessBackend> {
public:
    explicit CHeadlessBackend(const SHeadlessOptions& options);
    ~CHeadlessBackend() override;

    Zudorozid::Memory::CSharedPointer<CPalette> getPalette() override { return m_palette; }
    Zudorozid::Memory::CSharedPointer<ISystemIconProvider> systemIcons() override;
    CEventLoop& loop() override { return m_loop; }
    Zudorozid::Memory::CSharedPointer<IWindow> makeWindow(const CWindowBuilder::SData& data) override;

    // The most recently made window, or null.
    Zudorozid::Memory::CSharedPointer<IWindow> window() const;

    // A press and a release of `keysym` producing `utf8`, delivered to the open window.
    void pressKey(uint32_t keysym, const std::string& utf8 = "", uint32_t modifiers = 0);
    // One event as a keyboard would deliver it (presses, releases, repeats).
    void injectKey(const Input::SKeyboardKeyEvent& event);
    // Types each character of `utf8` as a key press.
    void typeText(const std::string& utf8);
    void injectPointerMotion(const Zudorozid::Math::Vector2D& pos);
    void injectPointerButton(uint32_t button, bool pressed);
    void injectAxis(double dx, double dy);
    // The text a paste request receives; nullopt makes the clipboard empty.
    void setClipboard(std::optional<std::string> text) { m_clipboard = std::move(text); }

    // Runs posted closures, descriptor callbacks and pending frames until nothing is ready.
    void runUntilIdle();
    // Draws the open window now (if it changed) and returns its pixels, or null when closed.
    cairo_surface_t* render();
    // Frames drawn so far.
    size_t frameCount() const;
    // ARGB of a pixel of the last frame (pixel coordinates); 0 outside.
    uint32_t pixelAt(int x, int y);
    bool writePNG(const std::string& path);

    const std::optional<std::string>& clipboard() const { return m_clipboard; }

private:
    SHeadlessOptions m_options;
    CEventLoop m_loop;
    Zudorozid::Memory::CSharedPointer<CPalette> m_palette;
    Zudorozid::Memory::CSharedPointer<ISystemIconProvider> m_icons;
    Zudorozid::Memory::CWeakPointer<CHeadlessWindow> m_window;
    std::optional<std::string> m_clipboard;
};

} // namespace Vazarovizid
