#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/toolkit/SKeyboardKeyEvent.hpp"
#include "platform/util/CFileDescriptor.hpp"

namespace Vazarovizid {

class CWaylandBackend;
class CWaylandWindow;

// The seat's keyboard, pointer and clipboard. Keyboards and pointers come and go with the
// seat's capabilities (every virtual keyboard plugs in and out), so nothing here assumes a
// device exists.
class CWaylandSeat {
public:
    CWaylandSeat(CWaylandBackend* backend, wl_seat* seat);
    ~CWaylandSeat();

    // The newest clipboard offer with text, or null.
    wl_data_offer* selection() const { return m_selection; }
    const char* selectionTextType() const;
    void windowGone(CWaylandWindow* window);

private:
    void onCapabilities(uint32_t caps);
    void onKeymap(uint32_t format, int fd, uint32_t size);
    void onKey(uint32_t key, uint32_t state);
    void onModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
    void onRepeatTimer();
    void stopRepeat();
    void releaseKeyboard();
    uint32_t currentModifiers() const;

    static const wl_seat_listener SEAT_LISTENER;
    static const wl_keyboard_listener KEYBOARD_LISTENER;
    static const wl_pointer_listener POINTER_LISTENER;
    static const wl_data_device_listener DATA_DEVICE_LISTENER;
    static const wl_data_offer_listener DATA_OFFER_LISTENER;

    CWaylandBackend* m_backend;
    wl_seat* m_seat;
    wl_keyboard* m_keyboard = nullptr;
    wl_pointer* m_pointer = nullptr;
    wl_data_device* m_dataDevice = nullptr;

    xkb_context* m_xkb = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
    xkb_compose_table* m_composeTable = nullptr;
    xkb_compose_state* m_compose = nullptr;

    CWaylandWindow* m_keyboardFocus = nullptr;
    CWaylandWindow* m_pointerFocus = nullptr;

    int32_t m_repeatRate = 25;   // per second; 0 disables repeat
    int32_t m_repeatDelay = 600; // ms
    Zudorozid::OS::CFileDescriptor m_repeatTimer;
    uint32_t m_repeatKey = 0;
    Input::SKeyboardKeyEvent m_repeatEvent;

    struct SOffer {
        wl_data_offer* offer;
        std::vector<std::string> types;
    };
    std::vector<SOffer> m_offers;
    wl_data_offer* m_selection = nullptr;
    wl_data_offer* m_dndOffer = nullptr;
    void dropOffer(wl_data_offer* offer);
};

} // namespace Vazarovizid
