#pragma once

#include <memory>
#include <string>
#include <vector>
#include <wayland-client.h>

#include "platform/toolkit/IBackend.hpp"
#include "platform/util/CFileDescriptor.hpp"

struct zwlr_layer_shell_v1;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;

namespace Vazarovizid {

class CWaylandSeat;
class CWaylandWindow;
class CSystemIconProvider;

// The backend on a Wayland compositor with the layer shell.
class CWaylandBackend : public IBackend, public std::enable_shared_from_this<CWaylandBackend> {
public:
    // Null (with an ERR line saying why) when the display cannot be used.
    static Zudorozid::Memory::CSharedPointer<CWaylandBackend> create();
    ~CWaylandBackend() override;

    Zudorozid::Memory::CSharedPointer<CPalette> getPalette() override { return m_palette; }
    Zudorozid::Memory::CSharedPointer<ISystemIconProvider> systemIcons() override;
    CEventLoop& loop() override { return m_loop; }
    Zudorozid::Memory::CSharedPointer<IWindow> makeWindow(const CWindowBuilder::SData& data) override;

    // ---- toolkit-internal ----
    struct SOutput {
        wl_output* output = nullptr;
        uint32_t name = 0;
        int32_t scale = 1;
    };

    wl_display* display() const { return m_display; }
    wl_compositor* compositor() const { return m_compositor; }
    wl_shm* shm() const { return m_shm; }
    zwlr_layer_shell_v1* layerShell() const { return m_layerShell; }
    uint32_t layerShellVersion() const { return m_layerShellVersion; }
    wp_fractional_scale_manager_v1* fractionalScale() const { return m_fractionalScale; }
    wp_viewporter* viewporter() const { return m_viewporter; }
    wl_data_device_manager* dataDeviceManager() const { return m_dataDeviceManager; }
    const std::vector<SOutput>& outputs() const { return m_outputs; }
    int32_t outputScale(wl_output* output) const;

    CWaylandWindow* windowForSurface(wl_surface* surface) const;
    void windowGone(CWaylandWindow* window);
    // Reads the clipboard for `window` without blocking; the text arrives on the loop later.
    void requestPaste(CWaylandWindow* window, std::weak_ptr<IElement> requester);
    // Handles the compositor's events already read from the connection. The loop serves
    // descriptors in the order they were added, so a timer can come due while a key release
    // read in the same turn still waits in the queue.
    void dispatchPending();

private:
    CWaylandBackend();
    bool connect();
    void beforePoll();
    void afterPoll();
    void onDisplayReadable();
    void connectionLost();

    static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, uint32_t name);

    CEventLoop m_loop;
    Zudorozid::Memory::CSharedPointer<CPalette> m_palette;
    Zudorozid::Memory::CSharedPointer<CSystemIconProvider> m_icons;

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_compositor* m_compositor = nullptr;
    wl_shm* m_shm = nullptr;
    zwlr_layer_shell_v1* m_layerShell = nullptr;
    uint32_t m_layerShellVersion = 0;
    wp_fractional_scale_manager_v1* m_fractionalScale = nullptr;
    wp_viewporter* m_viewporter = nullptr;
    wl_data_device_manager* m_dataDeviceManager = nullptr;
    std::vector<SOutput> m_outputs;
    std::unique_ptr<CWaylandSeat> m_seat;
    std::vector<CWaylandWindow*> m_windows;
    bool m_readPrepared = false;
    bool m_dead = false;

    struct SPaste {
        Zudorozid::OS::CFileDescriptor fd;
        std::string data;
        CWaylandWindow* window = nullptr;
        std::weak_ptr<IElement> requester;
    };
    std::unique_ptr<SPaste> m_paste;
    void onPasteReadable();
    void finishPaste();
};

} // namespace Vazarovizid
