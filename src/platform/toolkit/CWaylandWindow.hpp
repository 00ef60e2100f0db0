#pragma once

#include <memory>
#include <set>
#include <vector>
#include <wayland-client.h>

#include "platform/toolkit/CShmBuffer.hpp"
#include "platform/toolkit/CWindowCore.hpp"

struct zwlr_layer_surface_v1;
struct zwlr_layer_surface_v1_listener;
struct wp_fractional_scale_v1;
struct wp_viewport;

namespace Vazarovizid {

class CWaylandBackend;

// A layer-shell window. The wl_surface lives as long as the window; the layer surface only while
// the window is open, because an unmapped layer surface is never configured again.
class CWaylandWindow : public CWindowCore {
public:
    CWaylandWindow(CWaylandBackend* backend, const CWindowBuilder::SData& data);
    ~CWaylandWindow() override;

    void open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    void requestPaste(std::weak_ptr<IElement> requester) override;

    wl_surface* surface() const { return m_surface; }
    // Draws and commits when a change is waiting and the surface may take a buffer.
    void renderIfNeeded();
    void backendGone() { m_backend = nullptr; }
    // An output's scale changed.
    void outputsChanged() { updateScale(); }
    void outputRemoved(wl_output* output) {
        if (m_enteredOutputs.erase(output))
            updateScale();
    }

protected:
    void preferredSizeChanged() override;

private:
    void createLayerSurface();
    // Sends the preferred size to the layer surface.
    void sendSize();
    void destroyLayerSurface();
    void onConfigure(uint32_t serial, uint32_t width, uint32_t height);
    void onClosed();
    void updateScale();
    struct SFrameGeometry {
        int width = 0, height = 0; // buffer pixels
        int bufferScale = 1;
        bool fractional = false;
        bool operator==(const SFrameGeometry&) const = default;
    };
    bool frameGeometry(SFrameGeometry& g) const;
    // Draws what changed into a free buffer; null when none is free.
    CShmBuffer* paintBuffer(const SFrameGeometry& g, SBox& damage);
    void commitBuffer(CShmBuffer* buffer, const SFrameGeometry& g, const SBox& damage);
    void render();
    CShmBuffer* freeBuffer(int width, int height);

    static const ::zwlr_layer_surface_v1_listener LAYER_LISTENER;
    static const wl_surface_listener SURFACE_LISTENER;

    CWaylandBackend* m_backend;
    wl_surface* m_surface = nullptr;
    zwlr_layer_surface_v1* m_layerSurface = nullptr;
    wp_fractional_scale_v1* m_fractional = nullptr;
    wp_viewport* m_viewport = nullptr;
    bool m_open = false;
    bool m_configured = false;
    bool m_firstFrame = true;
    int32_t m_integerScale = 1;
    uint32_t m_fractionalScale120 = 0; // 0: none announced
    int32_t m_committedBufferScale = 1;
    std::set<wl_output*> m_enteredOutputs;
    std::vector<std::unique_ptr<CShmBuffer>> m_buffers;
    CShmBuffer* m_prerendered = nullptr; // drawn at open, waiting for the first configure
    SFrameGeometry m_prerenderedGeometry;
};

} // namespace Vazarovizid
