#include "platform/toolkit/CWaylandBackend.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/toolkit/CSystemIconProvider.hpp"
#include "platform/toolkit/CWaylandSeat.hpp"
#include "platform/toolkit/CWaylandWindow.hpp"
#include "platform/toolkit/TextRendering.hpp"
#include "platform/toolkit/ToolkitLog.hpp"
#include "platform/toolkit/protocols/fractional-scale-client.h"
#include "platform/toolkit/protocols/layer-shell-client.h"
#include "platform/toolkit/protocols/viewporter-client.h"

namespace Vazarovizid {

using TextRendering::PASTE_LIMIT;
using Zudorozid::Memory::CSharedPointer;

namespace {
// libwayland reports protocol trouble on standard error unless told otherwise.
void waylandLog(const char* format, va_list args) {
    char buf[1024];
    vsnprintf(buf, sizeof(buf), format, args);
    std::string_view text = buf;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    toolkitLog(TOOLKIT_WARN, "toolkit: wayland: {}", text);
}

void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {
}
void outputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void outputDone(void*, wl_output*) {}
void outputName(void*, wl_output*, const char*) {}
void outputDescription(void*, wl_output*, const char*) {}
} // namespace

CWaylandBackend::CWaylandBackend() : m_palette(CPalette::makeDefault()) {}

CSharedPointer<CWaylandBackend> CWaylandBackend::create() {
    TextRendering::routeGLibLogging();
    wl_log_set_handler_client(waylandLog);
    CSharedPointer<CWaylandBackend> backend(new CWaylandBackend());
    const auto previousPalette = CPalette::current();
    CPalette::setCurrent(backend->m_palette);
    // Fonts and the shaping machinery load now, so no open ever waits for them; on a thread of
    // their own (unless the program began that earlier) while the compositor answers.
    TextRendering::startWarmUp();
    const bool connected = backend->connect();
    TextRendering::finishWarmUp();
    if (!connected) {
        CPalette::setCurrent(previousPalette);
        return nullptr;
    }
    backend->m_icons = Zudorozid::Memory::makeShared<CSystemIconProvider>();
    return backend;
}

bool CWaylandBackend::connect() {
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        const char* name = getenv("WAYLAND_DISPLAY");
        toolkitLog(TOOLKIT_ERR, "toolkit: cannot connect to the Wayland display {}: {}",
                   !name   ? "wayland-0"
                   : *name ? name
                           : "(WAYLAND_DISPLAY is empty)",
                   strerror(errno));
        return false;
    }
    m_registry = wl_display_get_registry(m_display);
    static const wl_registry_listener listener = {.global = &CWaylandBackend::onGlobal,
                                                  .global_remove = &CWaylandBackend::onGlobalRemove};
    wl_registry_add_listener(m_registry, &listener, this);
    // Globals, then the events of the objects bound while handling them (output scales, seat).
    if (wl_display_roundtrip(m_display) < 0 || wl_display_roundtrip(m_display) < 0) {
        toolkitLog(TOOLKIT_ERR, "toolkit: the Wayland display closed the connection during start-up");
        return false;
    }
    if (!m_compositor || !m_shm) {
        toolkitLog(TOOLKIT_ERR, "toolkit: the compositor offers no {}", !m_compositor ? "wl_compositor" : "wl_shm");
        return false;
    }
    if (!m_layerShell) {
        toolkitLog(TOOLKIT_ERR, "toolkit: the compositor does not offer the layer shell (zwlr_layer_shell_v1)");
        return false;
    }

    m_loop.addFd(wl_display_get_fd(m_display), [this] { onDisplayReadable(); });
    m_loop.addBeforePollHook([this] { beforePoll(); });
    m_loop.addAfterPollHook([this] { afterPoll(); });
    return true;
}

CWaylandBackend::~CWaylandBackend() {
    for (auto* w : m_windows)
        w->backendGone();
    m_paste.reset();
    m_seat.reset();
    if (m_display) {
        if (m_readPrepared)
            wl_display_cancel_read(m_display);
        for (auto& o : m_outputs)
            wl_output_destroy(o.output);
        if (m_fractionalScale)
            wp_fractional_scale_manager_v1_destroy(m_fractionalScale);
        if (m_viewporter)
            wp_viewporter_destroy(m_viewporter);
        if (m_layerShell)
            zwlr_layer_shell_v1_destroy(m_layerShell);
        if (m_dataDeviceManager)
            wl_data_device_manager_destroy(m_dataDeviceManager);
        if (m_shm)
            wl_shm_destroy(m_shm);
        if (m_compositor)
            wl_compositor_destroy(m_compositor);
        if (m_registry)
            wl_registry_destroy(m_registry);
        wl_display_flush(m_display);
        wl_display_disconnect(m_display);
    }
}

void CWaylandBackend::onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                               uint32_t version) {
    auto* self = static_cast<CWaylandBackend*>(data);
    const std::string_view iface = interface;
    auto bind = [&](const wl_interface* type, uint32_t maxVersion) {
        return wl_registry_bind(registry, name, type, std::min(version, maxVersion));
    };
    if (iface == wl_compositor_interface.name)
        self->m_compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (iface == wl_shm_interface.name)
        self->m_shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    else if (iface == zwlr_layer_shell_v1_interface.name) {
        self->m_layerShellVersion = std::min(version, 4U);
        self->m_layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    } else if (iface == wp_fractional_scale_manager_v1_interface.name)
        self->m_fractionalScale =
            static_cast<wp_fractional_scale_manager_v1*>(bind(&wp_fractional_scale_manager_v1_interface, 1));
    else if (iface == wp_viewporter_interface.name)
        self->m_viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    else if (iface == wl_data_device_manager_interface.name)
        self->m_dataDeviceManager = static_cast<wl_data_device_manager*>(bind(&wl_data_device_manager_interface, 3));
    else if (iface == wl_seat_interface.name) {
        // One seat is all a launcher needs: the first one.
        if (!self->m_seat)
            self->m_seat = std::make_unique<CWaylandSeat>(self, static_cast<wl_seat*>(bind(&wl_seat_interface, 5)));
    } else if (iface == wl_output_interface.name) {
        auto* output = static_cast<wl_output*>(bind(&wl_output_interface, 4));
        static const wl_output_listener listener = {
            .geometry = outputGeometry,
            .mode = outputMode,
            .done = outputDone,
            .scale =
                [](void* data, wl_output* o, int32_t factor) {
                    auto* b = static_cast<CWaylandBackend*>(data);
                    for (auto& out : b->m_outputs) {
                        if (out.output == o)
                            out.scale = std::max(1, factor);
                    }
                    for (auto* w : b->m_windows)
                        w->outputsChanged();
                },
            .name = outputName,
            .description = outputDescription,
        };
        self->m_outputs.push_back({output, name, 1});
        wl_output_add_listener(output, &listener, self);
    }
}

void CWaylandBackend::onGlobalRemove(void* data, wl_registry*, uint32_t name) {
    auto* self = static_cast<CWaylandBackend*>(data);
    for (auto it = self->m_outputs.begin(); it != self->m_outputs.end(); ++it) {
        if (it->name == name) {
            // An unplugged monitor need not be left first; a window must not keep counting it
            // (nor mistake a later output at the same address for it).
            for (auto* w : self->m_windows)
                w->outputRemoved(it->output);
            wl_output_destroy(it->output);
            self->m_outputs.erase(it);
            return;
        }
    }
}

int32_t CWaylandBackend::outputScale(wl_output* output) const {
    for (const auto& o : m_outputs) {
        if (o.output == output)
            return o.scale;
    }
    return 1;
}

CSharedPointer<ISystemIconProvider> CWaylandBackend::systemIcons() {
    return m_icons;
}

CSharedPointer<IWindow> CWaylandBackend::makeWindow(const CWindowBuilder::SData& data) {
    auto w = Zudorozid::Memory::makeShared<CWaylandWindow>(this, data);
    m_windows.push_back(w.get());
    return w;
}

CWaylandWindow* CWaylandBackend::windowForSurface(wl_surface* surface) const {
    for (auto* w : m_windows) {
        if (w->surface() == surface)
            return w;
    }
    return nullptr;
}

void CWaylandBackend::windowGone(CWaylandWindow* window) {
    std::erase(m_windows, window);
    if (m_seat)
        m_seat->windowGone(window);
    if (m_paste && m_paste->window == window)
        m_paste->window = nullptr;
}

void CWaylandBackend::beforePoll() {
    if (m_dead)
        return;
    for (auto* w : m_windows)
        w->renderIfNeeded();
    while (!m_readPrepared) {
        if (wl_display_prepare_read(m_display) == 0) {
            m_readPrepared = true;
            break;
        }
        if (wl_display_dispatch_pending(m_display) < 0) {
            connectionLost();
            return;
        }
    }
    if (wl_display_flush(m_display) < 0 && errno != EAGAIN)
        connectionLost();
}

void CWaylandBackend::afterPoll() {
    if (!m_readPrepared || m_dead)
        return;
    m_readPrepared = false;
    pollfd probe{wl_display_get_fd(m_display), POLLIN, 0};
    if (::poll(&probe, 1, 0) > 0 && (probe.revents & POLLIN)) {
        if (wl_display_read_events(m_display) < 0)
            connectionLost();
    } else {
        wl_display_cancel_read(m_display);
    }
}

void CWaylandBackend::onDisplayReadable() {
    dispatchPending();
}

void CWaylandBackend::dispatchPending() {
    if (m_dead)
        return;
    if (wl_display_dispatch_pending(m_display) < 0)
        connectionLost();
}

void CWaylandBackend::connectionLost() {
    if (m_dead)
        return;
    m_dead = true;
    if (m_readPrepared) {
        wl_display_cancel_read(m_display);
        m_readPrepared = false;
    }
    const int err = wl_display_get_error(m_display);
    toolkitLog(TOOLKIT_ERR, "toolkit: lost the Wayland connection ({})",
               err ? strerror(err) : "closed by the compositor");
    m_loop.removeFd(wl_display_get_fd(m_display));
    m_loop.exit();
}

void CWaylandBackend::requestPaste(CWaylandWindow* window, std::weak_ptr<IElement> requester) {
    if (!m_seat || !m_seat->selection() || !m_seat->selectionTextType())
        return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        toolkitLog(TOOLKIT_WARN, "toolkit: cannot read the clipboard: {}", strerror(errno));
        return;
    }
    // A newer paste replaces one still being read.
    finishPaste();
    wl_data_offer_receive(m_seat->selection(), m_seat->selectionTextType(), fds[1]);
    close(fds[1]);
    wl_display_flush(m_display);
    m_paste = std::make_unique<SPaste>();
    m_paste->fd.reset(fds[0]);
    m_paste->window = window;
    m_paste->requester = std::move(requester);
    m_loop.addFd(fds[0], [this] { onPasteReadable(); });
}

void CWaylandBackend::onPasteReadable() {
    if (!m_paste)
        return;
    char buf[8192];
    while (true) {
        const ssize_t n = read(m_paste->fd.get(), buf, sizeof(buf));
        if (n > 0) {
            m_paste->data.append(buf, static_cast<size_t>(std::min<ssize_t>(
                                          n, static_cast<ssize_t>(PASTE_LIMIT + 1 - m_paste->data.size()))));
            if (m_paste->data.size() > PASTE_LIMIT)
                break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        break; // end of data or a read error
    }
    auto paste = std::move(m_paste);
    m_loop.removeFd(paste->fd.get());
    if (paste->window)
        paste->window->deliverPaste(paste->requester, TextRendering::pastedText(std::move(paste->data), PASTE_LIMIT));
}

void CWaylandBackend::finishPaste() {
    if (!m_paste)
        return;
    m_loop.removeFd(m_paste->fd.get());
    m_paste.reset();
}

} // namespace Vazarovizid
