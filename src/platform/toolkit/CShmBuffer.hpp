#pragma once

#include <cairo.h>
#include <cstddef>
#include <wayland-client.h>

#include "platform/toolkit/IElement.hpp"
#include "platform/util/Memory.hpp"
#include "platform/util/Result.hpp"

namespace Vazarovizid {

// One ARGB8888 wl_shm buffer with a cairo surface over the same memory.
class CShmBuffer {
public:
    // The buffer, or the reason there is none (also logged as an ERR line).
    static Zudorozid::Result<Zudorozid::Memory::CUniquePointer<CShmBuffer>> create(wl_shm* shm, int width, int height);
    ~CShmBuffer();

    CShmBuffer(const CShmBuffer&) = delete;
    CShmBuffer& operator=(const CShmBuffer&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    wl_buffer* buffer() const { return m_buffer; }
    cairo_surface_t* surface() const { return m_surface; }

    // Between attach and the compositor's release the buffer must not be drawn into.
    bool busy() const { return m_busy; }
    void setBusy() { m_busy = true; }

    // Pixels that changed since this buffer was last drawn into (drawn into the others).
    SBox m_stale{{0, 0}, {1e9, 1e9}};

private:
    CShmBuffer(int width, int height) : m_width(width), m_height(height) {}

    static void onRelease(void* data, wl_buffer* buffer);

    int m_width = 0, m_height = 0;
    size_t m_size = 0;
    void* m_data = nullptr;
    wl_buffer* m_buffer = nullptr;
    cairo_surface_t* m_surface = nullptr;
    bool m_busy = false;
};

} // namespace Vazarovizid
