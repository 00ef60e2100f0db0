#include "platform/toolkit/CShmBuffer.hpp"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/toolkit/ToolkitLog.hpp"

namespace Vazarovizid {

CShmBuffer::CShmBuffer(wl_shm* shm, int width, int height) : m_width(width), m_height(height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // A pool's size is a 32-bit int and cairo draws at most 32767 pixels a side; announcing a
    // larger pool is a protocol error that would end the connection (and with it the daemon).
    if (stride <= 0 || width > 32767 || height <= 0 || height > 32767 ||
        static_cast<uint64_t>(stride) * static_cast<uint64_t>(height) > INT32_MAX) {
        toolkitLog(TOOLKIT_ERR, "toolkit: cannot make a buffer of {}x{} pixels", width, height);
        return;
    }
    m_size = static_cast<size_t>(stride) * static_cast<size_t>(height);
    const int fd = memfd_create("tessaly-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        toolkitLog(TOOLKIT_ERR, "toolkit: cannot make a buffer: memfd_create failed");
        return;
    }
    if (ftruncate(fd, static_cast<off_t>(m_size)) != 0) {
        toolkitLog(TOOLKIT_ERR, "toolkit: cannot make a buffer of {} bytes", m_size);
        close(fd);
        return;
    }
    m_data = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m_data == MAP_FAILED) {
        m_data = nullptr;
        toolkitLog(TOOLKIT_ERR, "toolkit: cannot map a buffer of {} bytes", m_size);
        close(fd);
        return;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(m_size));
    m_buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    static const wl_buffer_listener listener = {.release = &CShmBuffer::onRelease};
    wl_buffer_add_listener(m_buffer, &listener, this);
    m_surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(m_data), CAIRO_FORMAT_ARGB32, width,
                                                    height, stride);
}

CShmBuffer::~CShmBuffer() {
    if (m_surface)
        cairo_surface_destroy(m_surface);
    if (m_buffer)
        wl_buffer_destroy(m_buffer);
    if (m_data)
        munmap(m_data, m_size);
}

void CShmBuffer::onRelease(void* data, wl_buffer*) {
    static_cast<CShmBuffer*>(data)->m_busy = false;
}

} // namespace Vazarovizid
