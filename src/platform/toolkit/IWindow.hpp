#pragma once

#include <cstdint>

#include "platform/toolkit/IElement.hpp"
#include "platform/toolkit/SKeyboardKeyEvent.hpp"
#include "platform/util/CSignal.hpp"
#include "platform/util/Memory.hpp"
#include "platform/util/Vector2D.hpp"

namespace Vazarovizid {

enum eWindowType : int {
    WINDOW_TYPE_TOPLEVEL = 0, // not offered: a layer surface is made instead
    WINDOW_TYPE_POPUP = 1,    // not offered: a layer surface is made instead
    WINDOW_TYPE_LAYER = 2,    // a layer-shell surface
};

class IWindow {
public:
    virtual ~IWindow() = default;

    // Shows the window; the first frame is committed as soon as the compositor configured it.
    virtual void open() = 0;
    // Hides the window. The element tree and its state stay.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Asks for another size than the builder's. A shown window asks the compositor at once,
    // which answers with its next configure; a hidden one uses it when opened.
    virtual void setPreferredSize(const Zudorozid::Math::Vector2D& size) = 0;
    // Logical size of the window's content.
    virtual Zudorozid::Math::Vector2D logicalSize() const = 0;
    // Pixels per logical unit of the output the window is on (fractional when offered).
    virtual double scale() const = 0;

    // The element under which the window's content is placed; it always fills the window.
    Zudorozid::Memory::CSharedPointer<IElement> m_rootElement;

    struct {
        // Every key press, repeat and release the window receives, before the focused element.
        Zudorozid::Signal::CSignalT<Input::SKeyboardKeyEvent> keyboardKey;
        // The compositor closed the surface (output gone); the window is closed afterwards.
        Zudorozid::Signal::CSignalT<> closed;
        // A frame was handed to the compositor (or, headless, drawn).
        Zudorozid::Signal::CSignalT<> frameCommitted;
    } m_events;
};

} // namespace Vazarovizid
