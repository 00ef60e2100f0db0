#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Zudorozid::Memory {

// A growing byte buffer on malloc and realloc, for data that arrives in pieces of unknown
// number. Unlike a vector it does not zero what it reserves, and a large block grows in place
// of its mapping (the allocator remaps it) instead of being copied next to its old self, so
// receiving a big message never holds it twice.
class CByteBuffer {
public:
    CByteBuffer() = default;
    ~CByteBuffer();
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;
    // The bytes move with their block: pointers into them stay valid.
    CByteBuffer(CByteBuffer&& other) noexcept;
    CByteBuffer& operator=(CByteBuffer&& other) noexcept;

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    std::span<const uint8_t> bytes() const { return {m_data, m_size}; }

    // Room for at least `count` more bytes after the end, growing geometrically (twice the
    // capacity, or just enough when that is more), so the capacity stays within twice what was
    // stored plus `count`. Null when memory ran out. Bytes written there count once committed.
    uint8_t* reserveTail(size_t count);
    void commit(size_t count) { m_size += count; }
    bool append(const void* bytes, size_t count);

    // Drops the first `count` bytes.
    void eraseFront(size_t count);
    // Gives back the capacity beyond what is stored.
    void shrinkToFit();

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace Zudorozid::Memory
