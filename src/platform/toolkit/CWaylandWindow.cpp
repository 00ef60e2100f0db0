#include "platform/toolkit/CWaylandWindow.hpp"

#include <algorithm>
#include <cmath>

#include "platform/toolkit/CWaylandBackend.hpp"
#include "platform/toolkit/protocols/fractional-scale-client.h"
#include "platform/toolkit/protocols/layer-shell-client.h"
#include "platform/toolkit/protocols/viewporter-client.h"

namespace Vazarovizid {

using Zudorozid::Math::Vector2D;

namespace {
constexpr size_t MAX_BUFFERS = 3;  // two in flight at most in practice; a third when the compositor holds both
constexpr double MAX_SIDE = 32767; // the largest surface side cairo can draw
} // namespace

const zwlr_layer_surface_v1_listener CWaylandWindow::LAYER_LISTENER = {
    .configure = [](void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t w,
                    uint32_t h) { static_cast<CWaylandWindow*>(data)->onConfigure(serial, w, h); },
    .closed = [](void* data, zwlr_layer_surface_v1*) { static_cast<CWaylandWindow*>(data)->onClosed(); },
};

const wl_surface_listener CWaylandWindow::SURFACE_LISTENER = {
    .enter =
        [](void* data, wl_surface*, wl_output* output) {
            auto* self = static_cast<CWaylandWindow*>(data);
            self->m_enteredOutputs.insert(output);
            self->updateScale();
        },
    .leave =
        [](void* data, wl_surface*, wl_output* output) {
            auto* self = static_cast<CWaylandWindow*>(data);
            self->m_enteredOutputs.erase(output);
            self->updateScale();
        },
};

CWaylandWindow::CWaylandWindow(CWaylandBackend* backend, const CWindowBuilder::SData& data)
    : CWindowCore(data), m_backend(backend) {
    m_surface = wl_compositor_create_surface(backend->compositor());
    wl_surface_add_listener(m_surface, &SURFACE_LISTENER, this);
    if (backend->fractionalScale() && backend->viewporter()) {
        m_fractional = wp_fractional_scale_manager_v1_get_fractional_scale(backend->fractionalScale(), m_surface);
        static const wp_fractional_scale_v1_listener listener = {
            .preferred_scale =
                [](void* data, wp_fractional_scale_v1*, uint32_t scale) {
                    auto* self = static_cast<CWaylandWindow*>(data);
                    self->m_fractionalScale120 = scale;
                    self->updateScale();
                },
        };
        wp_fractional_scale_v1_add_listener(m_fractional, &listener, this);
        m_viewport = wp_viewporter_get_viewport(backend->viewporter(), m_surface);
    }
    // Until the surface enters an output, guess from the outputs there are: with one output
    // (the usual case) the first frame is already sharp.
    int32_t guess = 1;
    for (const auto& o : backend->outputs())
        guess = std::max(guess, o.scale);
    m_integerScale = guess;
    setScale(guess);
}

CWaylandWindow::~CWaylandWindow() {
    if (!m_backend)
        return; // the connection is gone, and every proxy with it
    m_backend->windowGone(this);
    destroyLayerSurface();
    m_buffers.clear();
    if (m_viewport)
        wp_viewport_destroy(m_viewport);
    if (m_fractional)
        wp_fractional_scale_v1_destroy(m_fractional);
    wl_surface_destroy(m_surface);
    wl_display_flush(m_backend->display());
}

void CWaylandWindow::createLayerSurface() {
    const auto& d = m_data;
    m_layerSurface =
        zwlr_layer_shell_v1_get_layer_surface(m_backend->layerShell(), m_surface, nullptr, d.layer, d.appClass.c_str());
    zwlr_layer_surface_v1_add_listener(m_layerSurface, &LAYER_LISTENER, this);
    sendSize();
    zwlr_layer_surface_v1_set_anchor(m_layerSurface, d.anchor);
    zwlr_layer_surface_v1_set_exclusive_zone(m_layerSurface, d.exclusiveZone);
    uint32_t kb = d.kbInteractive;
    // On-demand focus came with version 4; older compositors only know none and exclusive.
    if (kb == ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND && m_backend->layerShellVersion() < 4)
        kb = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layerSurface, kb);
    m_configured = false;
    m_firstFrame = true;
    // The first commit carries no buffer: attaching one before the first configure is a
    // protocol error.
    wl_surface_commit(m_surface);
}

void CWaylandWindow::sendSize() {
    // The size comes from the configuration: a negative or enormous one must not reach the
    // compositor as a wrapped-around number (some end the client, or themselves, over it).
    auto side = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, MAX_SIDE))); };
    zwlr_layer_surface_v1_set_size(m_layerSurface, side(m_data.preferredSize.x), side(m_data.preferredSize.y));
}

void CWaylandWindow::preferredSizeChanged() {
    // A hidden window sends it with its next layer surface.
    if (!m_layerSurface || !m_backend)
        return;
    sendSize();
    wl_surface_commit(m_surface);
    wl_display_flush(m_backend->display());
}

void CWaylandWindow::destroyLayerSurface() {
    if (!m_layerSurface)
        return;
    zwlr_layer_surface_v1_destroy(m_layerSurface);
    m_layerSurface = nullptr;
    // Unmap, so the wl_surface can take a new layer surface on the next open.
    wl_surface_attach(m_surface, nullptr, 0, 0);
    wl_surface_commit(m_surface);
    m_configured = false;
}

void CWaylandWindow::open() {
    if (m_open || !m_backend)
        return;
    m_open = true;
    damageAll();
    createLayerSurface();
    wl_display_flush(m_backend->display());
    // The compositor answers with a configure, nearly always of the size asked for last time:
    // draw that frame while the answer travels, and send it the moment it comes.
    m_prerendered = nullptr;
    if (frameGeometry(m_prerenderedGeometry)) {
        SBox damage;
        m_prerendered = paintBuffer(m_prerenderedGeometry, damage);
    }
}

void CWaylandWindow::close() {
    if (!m_open)
        return;
    m_open = false;
    handlePointerLeave();
    if (m_backend) {
        destroyLayerSurface();
        wl_display_flush(m_backend->display());
    }
}

void CWaylandWindow::requestPaste(std::weak_ptr<IElement> requester) {
    if (m_backend)
        m_backend->requestPaste(this, std::move(requester));
}

void CWaylandWindow::onConfigure(uint32_t serial, uint32_t width, uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(m_layerSurface, serial);
    const Vector2D size{width ? static_cast<double>(width) : m_data.preferredSize.x,
                        height ? static_cast<double>(height) : m_data.preferredSize.y};
    const bool first = !m_configured;
    m_configured = true;
    if (!(size == logicalSize()))
        setLogicalSize(size);
    else if (!first)
        return; // the same size again: acknowledged, nothing to draw
    // The first frame after an open goes out at once: the one drawn at open when nothing changed
    // since, and the size and scale are still those it was drawn for.
    SFrameGeometry g;
    if (first && m_prerendered && !m_needsFrame && frameGeometry(g) && g == m_prerenderedGeometry &&
        !m_prerendered->busy()) {
        CShmBuffer* buffer = m_prerendered;
        m_prerendered = nullptr;
        commitBuffer(buffer, g, {});
        return;
    }
    m_needsFrame = true;
    render();
}

void CWaylandWindow::onClosed() {
    // The compositor will not show this layer surface again (its output is gone).
    destroyLayerSurface();
    if (m_backend)
        wl_display_flush(m_backend->display());
    m_open = false;
    m_events.closed.emit();
}

void CWaylandWindow::updateScale() {
    int32_t scale = 1;
    for (auto* o : m_enteredOutputs)
        scale = std::max(scale, m_backend ? m_backend->outputScale(o) : 1);
    if (m_enteredOutputs.empty())
        scale = m_integerScale;
    m_integerScale = scale;
    const double wanted = m_fractionalScale120 ? m_fractionalScale120 / 120.0 : static_cast<double>(scale);
    setScale(wanted);
}

void CWaylandWindow::renderIfNeeded() {
    if (m_open && m_configured && m_needsFrame)
        render();
}

CShmBuffer* CWaylandWindow::freeBuffer(int width, int height) {
    // Buffers of another size are useless now; free the idle ones.
    std::erase_if(m_buffers,
                  [&](const auto& b) { return !b->busy() && (b->width() != width || b->height() != height); });
    for (auto& b : m_buffers) {
        if (!b->busy() && b->width() == width && b->height() == height)
            return b.get();
    }
    if (m_buffers.size() >= MAX_BUFFERS)
        return nullptr;
    auto b = CShmBuffer::create(m_backend->shm(), width, height);
    if (!b)
        return nullptr;
    m_buffers.push_back(std::move(b).value());
    return m_buffers.back().get();
}

bool CWaylandWindow::frameGeometry(SFrameGeometry& g) const {
    const Vector2D logical = logicalSize();
    g.fractional = m_fractionalScale120 != 0 && m_viewport;
    const double s = scale();
    g.bufferScale = g.fractional ? 1 : std::max(1, static_cast<int>(std::lround(s)));
    g.width = static_cast<int>(std::lround(logical.x * (g.fractional ? s : g.bufferScale)));
    g.height = static_cast<int>(std::lround(logical.y * (g.fractional ? s : g.bufferScale)));
    return g.width > 0 && g.height > 0;
}

CShmBuffer* CWaylandWindow::paintBuffer(const SFrameGeometry& g, SBox& damage) {
    CShmBuffer* buffer = freeBuffer(g.width, g.height);
    if (!buffer)
        return nullptr; // drawn when the compositor gives a buffer back
    // Double buffering: this buffer also misses what went into the other one since it was drawn.
    const SBox whole{{0, 0}, {static_cast<double>(g.width), static_cast<double>(g.height)}};
    damage = takeDamage(g.width, g.height);
    const SBox region = damage.unite(buffer->m_stale).intersect(whole);
    for (auto& b : m_buffers) {
        if (b.get() != buffer)
            b->m_stale = b->m_stale.unite(damage);
    }
    buffer->m_stale = {};
    cairo_t* cr = cairo_create(buffer->surface());
    draw(cr, g.width, g.height, region);
    cairo_destroy(cr);
    cairo_surface_flush(buffer->surface());
    return buffer;
}

void CWaylandWindow::commitBuffer(CShmBuffer* buffer, const SFrameGeometry& g, const SBox& damage) {
    const Vector2D logical = logicalSize();
    wl_surface_attach(m_surface, buffer->buffer(), 0, 0);
    buffer->setBusy();
    if (g.fractional) {
        wp_viewport_set_destination(m_viewport, static_cast<int>(std::lround(logical.x)),
                                    static_cast<int>(std::lround(logical.y)));
        if (m_committedBufferScale != 1) {
            wl_surface_set_buffer_scale(m_surface, 1);
            m_committedBufferScale = 1;
        }
    } else if (m_committedBufferScale != g.bufferScale) {
        wl_surface_set_buffer_scale(m_surface, g.bufferScale);
        m_committedBufferScale = g.bufferScale;
    }
    // A new layer surface shows nothing yet: all of the first frame is new to the compositor.
    const SBox told =
        m_firstFrame ? SBox{{0, 0}, {static_cast<double>(g.width), static_cast<double>(g.height)}} : damage;
    m_firstFrame = false;
    wl_surface_damage_buffer(m_surface, static_cast<int32_t>(told.pos.x), static_cast<int32_t>(told.pos.y),
                             static_cast<int32_t>(told.size.x), static_cast<int32_t>(told.size.y));
    wl_surface_commit(m_surface);
    wl_display_flush(m_backend->display());
    m_events.frameCommitted.emit();
}

void CWaylandWindow::render() {
    if (!m_backend || !m_layerSurface || !m_configured)
        return;
    m_prerendered = nullptr;
    SFrameGeometry g;
    if (!frameGeometry(g))
        return;
    SBox damage;
    if (CShmBuffer* buffer = paintBuffer(g, damage))
        commitBuffer(buffer, g, damage);
}
} // namespace Vazarovizid
