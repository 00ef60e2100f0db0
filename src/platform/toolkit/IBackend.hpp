#pragma once

#include <functional>

#include "platform/toolkit/CEventLoop.hpp"
#include "platform/toolkit/CKeyboardLayouts.hpp"
#include "platform/toolkit/CPalette.hpp"
#include "platform/toolkit/CWindowBuilder.hpp"
#include "platform/toolkit/ISystemIconDescription.hpp"
#include "platform/toolkit/IWindow.hpp"
#include "platform/util/CSignal.hpp"
#include "platform/util/Memory.hpp"

namespace Vazarovizid {

class CHeadlessBackend;

struct SHeadlessOptions {
    double scale = 1.0;    // pixels per logical unit of the pretend output
    bool loadFonts = true; // warm the fonts at creation like the real backend does
};

class IBackend {
public:
    virtual ~IBackend() = default;

    // Connects to the Wayland display of WAYLAND_DISPLAY. On failure (no compositor, no layer
    // shell) logs ERR with the reason and returns null. When a backend was installed with
    // setCreateOverride, returns that one instead.
    static Zudorozid::Memory::CSharedPointer<IBackend> create();
    // A backend without a compositor: windows lay out and draw into memory. For tests.
    static Zudorozid::Memory::CSharedPointer<CHeadlessBackend> createHeadless(const SHeadlessOptions& options = {});
    // Makes create() return `backend` (null restores the real one). For tests of code that
    // creates its own backend.
    static void setCreateOverride(Zudorozid::Memory::CSharedPointer<IBackend> backend);
    // The most recently created backend, or null.
    static Zudorozid::Memory::CSharedPointer<IBackend> current();

    virtual Zudorozid::Memory::CSharedPointer<CPalette> getPalette() = 0;
    // The palette of `backend`, or the current one once it is gone: elements and the colour
    // functions they hold may outlive the backend they were made for.
    static Zudorozid::Memory::CSharedPointer<CPalette>
    paletteOf(const Zudorozid::Memory::CWeakPointer<IBackend>& backend);

    // Descriptors, closures, entering and leaving: all go to the backend's event loop, loop().
    // `onReadable` runs on the loop thread whenever `fd` is readable.
    void addFd(int fd, std::function<void()> onReadable) { loop().addFd(fd, std::move(onReadable)); }
    void removeFd(int fd) { loop().removeFd(fd); }
    // Thread-safe: `fn` runs later on the loop thread; closures run in posting order.
    void post(std::function<void()> fn) { loop().post(std::move(fn)); }
    // Same as post.
    void addIdle(std::function<void()> fn) { post(std::move(fn)); }

    virtual Zudorozid::Memory::CSharedPointer<ISystemIconProvider> systemIcons() = 0;

    // Runs the loop until exitLoop(); dispatches display, keyboard and descriptor events.
    void enterLoop() { loop().run(); }
    // Thread-safe.
    void exitLoop() { loop().exit(); }
    virtual CEventLoop& loop() = 0;

    // The layouts of the newest keymap a keyboard sent (every keyboard sends its own), or null
    // before the first. Loop thread.
    const Zudorozid::Memory::CSharedPointer<const CKeyboardLayouts>& keyboardLayouts() const { return m_layouts; }
    // Emitted on the loop thread after keyboardLayouts() changed.
    Zudorozid::Signal::CSignalT<> m_keyboardLayoutsChanged;
    // Toolkit-internal (the seat; tests of the headless backend): new layouts, then the signal.
    void setKeyboardLayouts(Zudorozid::Memory::CSharedPointer<const CKeyboardLayouts> layouts) {
        m_layouts = std::move(layouts);
        m_keyboardLayoutsChanged.emit();
    }

    // Toolkit-internal: makes a window with the builder's settings.
    virtual Zudorozid::Memory::CSharedPointer<IWindow> makeWindow(const CWindowBuilder::SData& data) = 0;

private:
    Zudorozid::Memory::CSharedPointer<const CKeyboardLayouts> m_layouts;
};

} // namespace Vazarovizid
