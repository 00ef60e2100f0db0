#pragma once

#include "platform/util/Memory.hpp"

// What the IPC server needs of the window.
class IWindowControl {
public:
    virtual ~IWindowControl() = default;

    virtual void setWindowOpen(bool open) = 0;
    virtual bool windowOpen() const = 0;
    virtual void requeryCurrentText() = 0;
    // The open window starts over as a fresh opening would: empty text, no rows, the empty
    // query. For an option list that replaces the one shown.
    virtual void startOver() = 0;
};

inline Zudorozid::Memory::CWeakPointer<IWindowControl> g_pWindowControl;
