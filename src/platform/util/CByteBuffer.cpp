/*
 * Manages one malloc block through growth, moves and shrinking. Writers either append, or reserve
 * a tail, fill it and commit what they wrote; the stored size must never exceed the capacity, as
 * the free room is their difference.
 */
#include "platform/util/CByteBuffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Zudorozid::Memory {

CByteBuffer::~CByteBuffer() {
    std::free(m_data);
}

CByteBuffer::CByteBuffer(CByteBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

CByteBuffer& CByteBuffer::operator=(CByteBuffer&& other) noexcept {
    if (this != &other) {
        std::free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

uint8_t* CByteBuffer::reserveTail(size_t count) {
    if (m_capacity - m_size < count) {
        // With 100 bytes stored, a capacity of 128 and 50 more wanted, this asks for max(150, 256)
        // = 256.
        const size_t wanted = std::max(m_size + count, 2 * m_capacity);
        auto* grown = static_cast<uint8_t*>(std::realloc(m_data, wanted));
        // A failed realloc leaves the old block alone, so the stored bytes survive.
        if (!grown)
            return nullptr;
        m_data = grown;
        m_capacity = wanted;
    }
    return m_data + m_size;
}

// `bytes` must not point into this buffer, since growing may move the block.
bool CByteBuffer::append(const void* bytes, size_t count) {
    if (count == 0)
        return true;
    uint8_t* tail = reserveTail(count);
    if (!tail)
        return false;
    std::memcpy(tail, bytes, count);
    m_size += count;
    return true;
}

void CByteBuffer::eraseFront(size_t count) {
    count = std::min(count, m_size);
    if (count < m_size)
        std::memmove(m_data, m_data + count, m_size - count);
    m_size -= count;
}

void CByteBuffer::shrinkToFit() {
    // Handled apart because realloc to size 0 has no portable result.
    if (m_size == 0) {
        std::free(m_data);
        m_data = nullptr;
        m_capacity = 0;
        return;
    }
    if (auto* shrunk = static_cast<uint8_t*>(std::realloc(m_data, m_size))) {
        m_data = shrunk;
        m_capacity = m_size;
    }
}

} // namespace Zudorozid::Memory
