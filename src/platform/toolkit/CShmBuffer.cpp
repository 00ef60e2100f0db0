/*
 * Creates a block of shared memory that cairo draws into and the Wayland compositor reads as a
 * wl_buffer, without copying pixels between them. create() checks the size, makes and maps an
 * anonymous file, wraps it in a pool and buffer, and puts a cairo surface on the same mapping. The
 * release event clears the busy flag.
 */
#include "platform/toolkit/CShmBuffer.hpp"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/toolkit/ToolkitLog.hpp"

namespace Vazarovizid {

using Zudorozid::Err;
using Zudorozid::Result;
using Zudorozid::Memory::CUniquePointer;

Result<CUniquePointer<CShmBuffer>> CShmBuffer::create(wl_shm* shm, int width, int height) {
    auto fail = [](std::string why) {
        toolkitLog(TOOLKIT_ERR, "toolkit: {}", why);
        return Err(std::move(why));
    };
    // Cairo returns -1 for a width it cannot handle, which the stride test below catches.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // A pool's size is a 32-bit int and cairo draws at most 32767 pixels a side; announcing a
    // larger pool is a protocol error that would end the connection (and with it the daemon).
    if (stride <= 0 || width > 32767 || height <= 0 || height > 32767 ||
        static_cast<uint64_t>(stride) * static_cast<uint64_t>(height) > INT32_MAX)
        return fail(fmt::format("cannot make a buffer of {}x{} pixels", width, height));
    // Owned from here on, so an early return frees through the destructor whatever has been set
    // up.
    CUniquePointer<CShmBuffer> b(new CShmBuffer(width, height));
    b->m_size = static_cast<size_t>(stride) * static_cast<size_t>(height);
    const int fd = memfd_create("tessaly-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return fail("cannot make a buffer: memfd_create failed");
    // A new memfd is empty; it needs its full length before the mapping can be used.
    if (ftruncate(fd, static_cast<off_t>(b->m_size)) != 0) {
        close(fd);
        return fail(fmt::format("cannot make a buffer of {} bytes", b->m_size));
    }
    b->m_data = mmap(nullptr, b->m_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (b->m_data == MAP_FAILED) {
        // MAP_FAILED is not null, so without this the destructor would try to unmap it.
        b->m_data = nullptr;
        close(fd);
        return fail(fmt::format("cannot map a buffer of {} bytes", b->m_size));
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(b->m_size));
    b->m_buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive, and the mapping outlives the descriptor, so
    // neither handle is needed any longer.
    wl_shm_pool_destroy(pool);
    close(fd);
    // Static because libwayland stores the pointer to the listener, not a copy.
    static const wl_buffer_listener listener = {.release = &CShmBuffer::onRelease};
    // The raw pointer stays valid when the result is moved to the caller, since the object itself
    // does not move.
    wl_buffer_add_listener(b->m_buffer, &listener, b.get());
    b->m_surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(b->m_data), CAIRO_FORMAT_ARGB32,
                                                       width, height, stride);
    return b;
}

// The surface goes before the mapping because cairo uses this memory without owning it.
CShmBuffer::~CShmBuffer() {
    if (m_surface)
        cairo_surface_destroy(m_surface);
    if (m_buffer)
        wl_buffer_destroy(m_buffer);
    if (m_data)
        munmap(m_data, m_size);
}

// The compositor has finished reading the pixels, so they can be drawn over again.
void CShmBuffer::onRelease(void* data, wl_buffer*) {
    static_cast<CShmBuffer*>(data)->m_busy = false;
}

} // namespace Vazarovizid
