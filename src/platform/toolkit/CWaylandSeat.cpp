/*
 * Turns a Wayland seat's events into input for the toolkit's windows and tracks which data offer
 * is the clipboard. The C listener tables get the seat object as `data` and forward to its
 * methods, and capability events create or release the keyboard and pointer. A key press passes
 * through the xkb state and the compose state before it reaches the focused window, and may arm a
 * timer that sends it again. Keys have no effect until a keymap has arrived. The focus pointers
 * are raw, so windowGone has to run before a window is destroyed.
 */
#include "platform/toolkit/CWaylandSeat.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/toolkit/CWaylandBackend.hpp"
#include "platform/toolkit/CWaylandWindow.hpp"
#include "platform/toolkit/TextRendering.hpp"
#include "platform/toolkit/ToolkitLog.hpp"

namespace Vazarovizid {

namespace {
// The compositor never repeats keys; we do, for keys whose repetition people rely on in a
// search box: characters, deleting, moving the caret and moving the selection.
bool repeatable(uint32_t sym, const std::string& utf8) {
    switch (sym) {
        case XKB_KEY_BackSpace:
        case XKB_KEY_Delete:
        case XKB_KEY_KP_Delete:
        case XKB_KEY_Left:
        case XKB_KEY_Right:
        case XKB_KEY_Up:
        case XKB_KEY_Down:
        case XKB_KEY_KP_Left:
        case XKB_KEY_KP_Right:
        case XKB_KEY_KP_Up:
        case XKB_KEY_KP_Down: return true;
        default: return TextRendering::printable(utf8);
    }
}

// Follows the POSIX order of precedence, and a variable that is set but empty counts as unset.
// With LC_ALL="" and LANG="de_DE.UTF-8" the result is the latter. The pointer leads into the
// environment, so use it at once and don't store it.
const char* localeName() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = getenv(var);
        if (v && *v)
            return v;
    }
    return "C";
}

// xkbcommon writes its complaints (a keymap that does not compile, a missing compose file) to
// standard error unless given a writer.
void xkbLog(xkb_context*, xkb_log_level level, const char* format, va_list args) {
    // A message longer than 1023 bytes is cut here, because vsnprintf writes no more than the
    // buffer holds.
    char buf[1024];
    vsnprintf(buf, sizeof(buf), format, args);
    std::string_view text = buf;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    // In xkbcommon a lower level is more severe, so `<=` catches critical messages as well as
    // errors.
    toolkitLog(level <= XKB_LOG_LEVEL_ERROR ? TOOLKIT_WARN : TOOLKIT_TRACE, "toolkit: xkb: {}", text);
}

// The text xkbcommon wrote into `buf`: `n` is what it needed, which may be more than fitted.
template <size_t N>
std::string writtenText(const char (&buf)[N], int n) {
    // `n` does not count the terminating null. With a 64-byte buffer, n = 3 copies 3 bytes and n =
    // 70 copies the 63 that can be there; zero or a negative error gives an empty string.
    return n > 0 ? std::string(buf, std::min<size_t>(static_cast<size_t>(n), N - 1)) : std::string();
}

// In order of preference: selectionTextType tries them from the front, so the type that names its
// encoding wins when it is offered.
const char* const TEXT_TYPES[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"};
} // namespace

// libwayland keeps the pointer to a listener table rather than a copy, so the tables need static
// storage. The lambdas capture nothing, which lets them convert to C function pointers; the seat
// comes in through `data`.
const wl_seat_listener CWaylandSeat::SEAT_LISTENER = {
    .capabilities = [](void* data, wl_seat*, uint32_t caps) { static_cast<CWaylandSeat*>(data)->onCapabilities(caps); },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_keyboard_listener CWaylandSeat::KEYBOARD_LISTENER = {
    .keymap = [](void* data, wl_keyboard*, uint32_t format, int32_t fd,
                 uint32_t size) { static_cast<CWaylandSeat*>(data)->onKeymap(format, fd, size); },
    .enter =
        [](void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
            auto* self = static_cast<CWaylandSeat*>(data);
            self->m_keyboardFocus = self->m_backend->windowForSurface(surface);
        },
    .leave =
        [](void* data, wl_keyboard*, uint32_t, wl_surface*) {
            auto* self = static_cast<CWaylandSeat*>(data);
            // The release of a held key may go to another client once focus is lost, so the repeat
            // has to end here and not wait for it.
            self->stopRepeat();
            self->m_keyboardFocus = nullptr;
        },
    .key = [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key,
              uint32_t state) { static_cast<CWaylandSeat*>(data)->onKey(key, state); },
    .modifiers = [](void* data, wl_keyboard*, uint32_t, uint32_t dep, uint32_t lat, uint32_t lock,
                    uint32_t group) { static_cast<CWaylandSeat*>(data)->onModifiers(dep, lat, lock, group); },
    .repeat_info =
        [](void* data, wl_keyboard*, int32_t rate, int32_t delay) {
            auto* self = static_cast<CWaylandSeat*>(data);
            // The rate is in keys per second and the delay in milliseconds. A rate of 0 turns
            // repeating off, since onKey arms the timer only for a positive one. A timer that is
            // already running keeps its old timing.
            self->m_repeatRate = std::max(0, rate);
            self->m_repeatDelay = std::max(0, delay);
        },
};

const wl_pointer_listener CWaylandSeat::POINTER_LISTENER = {
    .enter =
        [](void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
            auto* self = static_cast<CWaylandSeat*>(data);
            // The enter event carries a position of its own, so it is passed on as a motion;
            // otherwise the window would not know where the pointer is until it moves.
            self->m_pointerFocus = self->m_backend->windowForSurface(surface);
            if (self->m_pointerFocus)
                self->m_pointerFocus->handlePointerMotion({wl_fixed_to_double(x), wl_fixed_to_double(y)});
        },
    .leave =
        [](void* data, wl_pointer*, uint32_t, wl_surface*) {
            auto* self = static_cast<CWaylandSeat*>(data);
            if (self->m_pointerFocus)
                self->m_pointerFocus->handlePointerLeave();
            self->m_pointerFocus = nullptr;
        },
    .motion =
        [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
            auto* self = static_cast<CWaylandSeat*>(data);
            if (self->m_pointerFocus)
                self->m_pointerFocus->handlePointerMotion({wl_fixed_to_double(x), wl_fixed_to_double(y)});
        },
    .button =
        [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
            auto* self = static_cast<CWaylandSeat*>(data);
            if (self->m_pointerFocus)
                self->m_pointerFocus->handlePointerButton(button, state == WL_POINTER_BUTTON_STATE_PRESSED);
        },
    .axis =
        [](void* data, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
            auto* self = static_cast<CWaylandSeat*>(data);
            if (!self->m_pointerFocus)
                return;
            // One wheel notch is 15 units; a little more than half a row feels slow, so double it.
            const double v = wl_fixed_to_double(value) * 2.0;
            if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL)
                self->m_pointerFocus->handleAxis(0, v);
            else
                self->m_pointerFocus->handleAxis(v, 0);
        },
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, uint32_t, int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, uint32_t, int32_t) {},
};

const wl_data_offer_listener CWaylandSeat::DATA_OFFER_LISTENER = {
    .offer =
        [](void* data, wl_data_offer* offer, const char* type) {
            auto* self = static_cast<CWaylandSeat*>(data);
            // The types come one event at a time after the offer was introduced, so each is added
            // to the record that data_offer made for the same pointer.
            for (auto& o : self->m_offers) {
                if (o.offer == offer)
                    o.types.emplace_back(type);
            }
        },
    .source_actions = [](void*, wl_data_offer*, uint32_t) {},
    .action = [](void*, wl_data_offer*, uint32_t) {},
};

const wl_data_device_listener CWaylandSeat::DATA_DEVICE_LISTENER = {
    .data_offer =
        [](void* data, wl_data_device*, wl_data_offer* offer) {
            auto* self = static_cast<CWaylandSeat*>(data);
            // At this point it is not known whether the offer is a selection or a drag; a later
            // `selection` or `enter` event tells. The record must exist before the offer's type
            // events are dispatched.
            self->m_offers.push_back({offer, {}});
            wl_data_offer_add_listener(offer, &DATA_OFFER_LISTENER, self);
        },
    .enter =
        [](void* data, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer* offer) {
            // Nothing is dropped on a launcher; the offer is only kept to be freed.
            static_cast<CWaylandSeat*>(data)->m_dndOffer = offer;
        },
    .leave =
        [](void* data, wl_data_device*) {
            auto* self = static_cast<CWaylandSeat*>(data);
            if (self->m_dndOffer && self->m_dndOffer != self->m_selection)
                self->dropOffer(self->m_dndOffer);
            self->m_dndOffer = nullptr;
        },
    .motion = [](void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {},
    .drop = [](void*, wl_data_device*) {},
    .selection =
        [](void* data, wl_data_device*, wl_data_offer* offer) {
            auto* self = static_cast<CWaylandSeat*>(data);
            // A new selection makes the old offer useless, and the client has to destroy it.
            // `offer` is null when the clipboard becomes empty, which leaves m_selection null as
            // well.
            if (self->m_selection && self->m_selection != offer)
                self->dropOffer(self->m_selection);
            self->m_selection = offer;
        },
};

CWaylandSeat::CWaylandSeat(CWaylandBackend* backend, wl_seat* seat) : m_backend(backend), m_seat(seat) {
    // Keymaps come whole from the compositor: no include paths to search.
    m_xkb = xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    xkb_context_set_log_fn(m_xkb, xkbLog);
    // This is null when the locale has no usable compose file. Keys then skip composing, because
    // onKeymap creates no compose state without a table.
    m_composeTable = xkb_compose_table_new_from_locale(m_xkb, localeName(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    // Non-blocking, so that a wake-up whose expiration was cancelled in the meantime makes the
    // read in onRepeatTimer fail instead of stalling the loop.
    m_repeatTimer.reset(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (m_repeatTimer)
        backend->addFd(m_repeatTimer.get(), [this] { onRepeatTimer(); });
    wl_seat_add_listener(seat, &SEAT_LISTENER, this);
    // The manager must already be bound when the seat is constructed, as it is looked up only
    // here. Without it there is no data device and no clipboard offers arrive.
    if (backend->dataDeviceManager()) {
        m_dataDevice = wl_data_device_manager_get_data_device(backend->dataDeviceManager(), seat);
        wl_data_device_add_listener(m_dataDevice, &DATA_DEVICE_LISTENER, this);
    }
}

// Needs the backend and its connection still alive: it calls removeFd and sends release requests.
// The timer is taken off the loop first because its callback captures `this`.
CWaylandSeat::~CWaylandSeat() {
    if (m_repeatTimer)
        m_backend->removeFd(m_repeatTimer.get());
    // dropOffer erases the record it is given, so each pass shortens the vector and the loop ends.
    while (!m_offers.empty())
        dropOffer(m_offers.back().offer);
    if (m_dataDevice)
        wl_data_device_release(m_dataDevice);
    releaseKeyboard();
    if (m_pointer)
        wl_pointer_release(m_pointer);
    if (m_compose)
        xkb_compose_state_unref(m_compose);
    if (m_composeTable)
        xkb_compose_table_unref(m_composeTable);
    xkb_context_unref(m_xkb);
    wl_seat_release(m_seat);
}

// Clears the raw focus pointers to `window`, so that later key, pointer or timer events can't
// reach it. The repeat ends too, or it would carry on in the next window to get the focus.
void CWaylandSeat::windowGone(CWaylandWindow* window) {
    if (m_keyboardFocus == window) {
        stopRepeat();
        m_keyboardFocus = nullptr;
    }
    if (m_pointerFocus == window)
        m_pointerFocus = nullptr;
}

// Each event gives the full set of capabilities, not a change, so it is compared with the devices
// held. Going from keyboard and pointer to pointer alone releases the keyboard and leaves the
// pointer as it is.
void CWaylandSeat::onCapabilities(uint32_t caps) {
    const bool hasKeyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool hasPointer = caps & WL_SEAT_CAPABILITY_POINTER;
    if (hasKeyboard && !m_keyboard) {
        m_keyboard = wl_seat_get_keyboard(m_seat);
        wl_keyboard_add_listener(m_keyboard, &KEYBOARD_LISTENER, this);
        toolkitLog(TOOLKIT_TRACE, "toolkit: keyboard plugged in");
    } else if (!hasKeyboard && m_keyboard) {
        releaseKeyboard();
        toolkitLog(TOOLKIT_TRACE, "toolkit: keyboard gone");
    }
    if (hasPointer && !m_pointer) {
        m_pointer = wl_seat_get_pointer(m_seat);
        wl_pointer_add_listener(m_pointer, &POINTER_LISTENER, this);
    } else if (!hasPointer && m_pointer) {
        // Stands in for a leave event, so that the window does not go on treating the pointer as
        // inside it.
        if (m_pointerFocus)
            m_pointerFocus->handlePointerLeave();
        m_pointerFocus = nullptr;
        wl_pointer_release(m_pointer);
        m_pointer = nullptr;
    }
}

// Used both when the keyboard disappears and by the destructor. Each pointer is nulled after its
// release, so a second call does nothing more. With m_state null, onKey ignores keys and
// currentModifiers reports 0. The compose state stays until the next keymap or the destructor.
void CWaylandSeat::releaseKeyboard() {
    stopRepeat();
    m_keyboardFocus = nullptr;
    if (m_keyboard) {
        wl_keyboard_release(m_keyboard);
        m_keyboard = nullptr;
    }
    if (m_state) {
        xkb_state_unref(m_state);
        m_state = nullptr;
    }
    if (m_keymap) {
        xkb_keymap_unref(m_keymap);
        m_keymap = nullptr;
    }
}

void CWaylandSeat::onKeymap(uint32_t format, int fd, uint32_t size) {
    // The descriptor belongs to the receiver of the event; the wrapper closes it on every return
    // path.
    Zudorozid::OS::CFileDescriptor owned(fd);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0)
        return;
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        toolkitLog(TOOLKIT_WARN, "toolkit: cannot map the keymap: {}", strerror(errno));
        return;
    }
    const char* text = static_cast<const char*>(map);
    // The size normally includes a terminating null, which must not be part of the text. strnlen
    // stops there, and also stays inside the mapping if there is none.
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(m_xkb, text, strnlen(text, size), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(map, size);
    // Failing here leaves the previous keymap and state in use, since they are replaced only
    // further down.
    if (!keymap) {
        toolkitLog(TOOLKIT_WARN, "toolkit: the compositor sent a keymap that does not compile");
        return;
    }
    // Every keymap event replaces the keymap and the state (each virtual keyboard sends its own).
    stopRepeat();
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    m_state = xkb_state_new(keymap);
    if (m_compose)
        xkb_compose_state_unref(m_compose);
    // Starting afresh drops a half-typed compose sequence from the old keymap.
    m_compose = m_composeTable ? xkb_compose_state_new(m_composeTable, XKB_COMPOSE_STATE_NO_FLAGS) : nullptr;
    m_backend->setKeyboardLayouts(Zudorozid::Memory::makeShared<const CKeyboardLayouts>(keymap));
}

uint32_t CWaylandSeat::currentModifiers() const {
    if (!m_state)
        return 0;
    uint32_t mods = 0;
    auto active = [&](const char* name) {
        // The call returns a negative value when the keymap has no modifier of that name, so only
        // a result above 0 counts as held.
        return xkb_state_mod_name_is_active(m_state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    if (active(XKB_MOD_NAME_SHIFT))
        mods |= Input::MOD_SHIFT;
    if (active(XKB_MOD_NAME_CAPS))
        mods |= Input::MOD_CAPS;
    if (active(XKB_MOD_NAME_CTRL))
        mods |= Input::MOD_CTRL;
    if (active(XKB_MOD_NAME_ALT))
        mods |= Input::MOD_ALT;
    if (active(XKB_MOD_NAME_LOGO))
        mods |= Input::MOD_LOGO;
    return mods;
}

void CWaylandSeat::onModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
    // The two zeros are the depressed and latched layouts. The compositor sends a single, already
    // combined group, which is passed as the locked layout.
    if (m_state)
        xkb_state_update_mask(m_state, depressed, latched, locked, 0, 0, group);
}

void CWaylandSeat::onKey(uint32_t key, uint32_t state) {
    if (!m_state || !m_keymap)
        return;
    // XKB keycodes are the kernel's evdev codes plus 8: the A key, evdev 30, becomes 38.
    const xkb_keycode_t code = key + 8;
    const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    if (!pressed) {
        // Only the repeating key's own release matters. Hold A, press B, let go of A: B has taken
        // over m_repeatKey and goes on repeating.
        if (code == m_repeatKey)
            stopRepeat();
    }
    Input::SKeyboardKeyEvent event;
    event.keysym = xkb_state_key_get_one_sym(m_state, code);
    event.pressed = pressed;
    event.modifiers = currentModifiers();
    if (pressed) {
        auto keyText = [&] {
            char buf[64];
            return writtenText(buf, xkb_state_key_get_utf8(m_state, code, buf, sizeof(buf)));
        };
        // Modifier keysyms are ignored by the feed rather than accepted, so pressing Shift does
        // not break a sequence. For a dead acute followed by e, the first press is sent with no
        // text, and the second with "é" and its composed keysym.
        if (m_compose && xkb_compose_state_feed(m_compose, event.keysym) == XKB_COMPOSE_FEED_ACCEPTED) {
            switch (xkb_compose_state_get_status(m_compose)) {
                case XKB_COMPOSE_COMPOSING: break; // a sequence goes on: no text yet
                case XKB_COMPOSE_COMPOSED: {
                    char buf[64];
                    event.utf8 = writtenText(buf, xkb_compose_state_get_utf8(m_compose, buf, sizeof(buf)));
                    event.keysym = xkb_compose_state_get_one_sym(m_compose);
                    xkb_compose_state_reset(m_compose);
                    break;
                }
                // The key that breaks a sequence gives no text itself; the reset lets the next
                // press start clean.
                case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(m_compose); break;
                default: event.utf8 = keyText(); break;
            }
        } else {
            event.utf8 = keyText();
        }
    }

    if (pressed && m_repeatRate > 0 && xkb_keymap_key_repeats(m_keymap, code) && repeatable(event.keysym, event.utf8) &&
        m_repeatTimer) {
        m_repeatKey = code;
        m_repeatEvent = event;
        m_repeatEvent.repeat = true;
        itimerspec timer{};
        timer.it_value.tv_sec = m_repeatDelay / 1000;
        timer.it_value.tv_nsec = static_cast<long>(m_repeatDelay % 1000) * 1000000L;
        // An all-zero it_value would disarm the timer, so a delay of 0 becomes one nanosecond.
        if (timer.it_value.tv_sec == 0 && timer.it_value.tv_nsec == 0)
            timer.it_value.tv_nsec = 1;
        // tv_nsec must stay below one second, hence the split. A rate of 25 gives 0 s and 40000000
        // ns; a rate of 1 gives 1 s and 0 ns.
        const long interval = 1000000000L / m_repeatRate;
        timer.it_interval.tv_sec = interval / 1000000000L;
        timer.it_interval.tv_nsec = interval % 1000000000L;
        timerfd_settime(m_repeatTimer.get(), 0, &timer, nullptr);
    } else if (pressed) {
        // Pressing a key that does not repeat ends the repeat of one still held.
        stopRepeat();
    }

    // Comes after the timer is armed: if handling the key leads to windowGone, the stopRepeat
    // there still cancels this key's repeat.
    if (m_keyboardFocus && m_keyboardFocus->isOpen())
        m_keyboardFocus->handleKey(event);
}

void CWaylandSeat::onRepeatTimer() {
    uint64_t expirations = 0;
    // Reading also clears the descriptor's readiness; left unread, it would wake the loop again at
    // once.
    if (read(m_repeatTimer.get(), &expirations, sizeof(expirations)) != sizeof(expirations))
        return;
    // After a stall the key's release may have arrived with the timer: it comes first, or the
    // key is repeated once after it was let go (and a list pick lands on the next row).
    m_backend->dispatchPending();
    // The dispatch above may have run stopRepeat, which sets the key to 0. No real key has that
    // code, since onKey adds 8.
    if (m_repeatKey == 0)
        return;
    // One event per wake-up: a loop that fell behind does not replay a burst of keys.
    if (m_keyboardFocus && m_keyboardFocus->isOpen()) {
        // The modifiers are taken anew for each repeat, while the keysym and text stay those of
        // the original press.
        m_repeatEvent.modifiers = currentModifiers();
        m_keyboardFocus->handleKey(m_repeatEvent);
    } else {
        stopRepeat();
    }
}

void CWaylandSeat::stopRepeat() {
    m_repeatKey = 0;
    if (m_repeatTimer) {
        // A zeroed itimerspec disarms the timer, and setting it also discards expirations not yet
        // read.
        itimerspec off{};
        timerfd_settime(m_repeatTimer.get(), 0, &off, nullptr);
    }
}

// Goes through our list rather than the offer's, so our preference decides and not the order in
// which the source named its types. The result points into TEXT_TYPES and thus outlives the offer;
// it is null when there is no selection or it has none of these types.
const char* CWaylandSeat::selectionTextType() const {
    for (const auto& o : m_offers) {
        if (o.offer != m_selection)
            continue;
        for (const char* want : TEXT_TYPES) {
            if (std::find(o.types.begin(), o.types.end(), want) != o.types.end())
                return want;
        }
    }
    return nullptr;
}

// Takes the pointer by value because the record it may have been read from is erased first. Both
// roles are cleared afterwards, so neither m_selection nor m_dndOffer is left pointing to a
// destroyed offer.
void CWaylandSeat::dropOffer(wl_data_offer* offer) {
    std::erase_if(m_offers, [offer](const SOffer& o) { return o.offer == offer; });
    wl_data_offer_destroy(offer);
    if (m_selection == offer)
        m_selection = nullptr;
    if (m_dndOffer == offer)
        m_dndOffer = nullptr;
}

} // namespace Vazarovizid
