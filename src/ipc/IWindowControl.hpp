#pragma once

#include <cstdint>
#include <string>

#include "platform/util/Memory.hpp"

// What the IPC server needs of the window.
class IWindowControl {
public:
    virtual ~IWindowControl() = default;

    virtual void setWindowOpen(bool open) = 0;
    virtual bool windowOpen() const = 0;
    virtual void requeryCurrentText() = 0;
    // The open window starts over as a fresh opening would: empty text, no rows, the empty
    // query, no prompt or row limit. For an option list that replaces the one shown.
    virtual void startOver() = 0;
    // For the current opening (the window is open) or else the next one: a prompt before the
    // search text (empty: none) and the most rows shown (0: as many as the panel holds). A
    // closing puts both back.
    virtual void setOpeningLook(const std::string& prompt, uint32_t rows) = 0;
    // Ends the event loop, and with it the instance.
    virtual void quit() = 0;
};

inline Zudorozid::Memory::CWeakPointer<IWindowControl> g_pWindowControl;
