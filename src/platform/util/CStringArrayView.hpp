#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/util/Memory.hpp"

namespace Zudorozid::String {

// Strings packed back to back, each a little-endian u32 length and that many bytes: the wire's
// form of a string array. Big lists travel like this from the reader on the client to the
// finder's table on the server without a string or pointer per element. The bytes are not
// owned and must have been checked (the wire's CEncodedStrings builds them, its decoder checks
// them).
class CStringArrayView {
public:
    class CIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        CIterator() = default;
        explicit CIterator(const char* at) : m_at(at) {}

        std::string_view operator*() const { return {m_at + 4, length()}; }
        CIterator& operator++() {
            m_at += 4 + length();
            return *this;
        }
        CIterator operator++(int) {
            CIterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const CIterator& other) const { return m_at == other.m_at; }

    private:
        uint32_t length() const {
            const auto* b = reinterpret_cast<const unsigned char*>(m_at);
            return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        }

        const char* m_at = nullptr;
    };

    CStringArrayView() = default;
    CStringArrayView(std::string_view bytes, size_t count) : m_bytes(bytes), m_count(count) {}
    // The same view with the owner of its bytes: whoever keeps the owner keeps the bytes.
    CStringArrayView(const CStringArrayView& view, Zudorozid::Memory::CSharedPointer<const void> owner)
        : m_bytes(view.m_bytes), m_count(view.m_count), m_owner(std::move(owner)) {}

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // The wire form: what follows the array's count in a frame.
    std::string_view bytes() const { return m_bytes; }
    CIterator begin() const { return CIterator(m_bytes.data()); }
    CIterator end() const { return CIterator(m_bytes.data() + m_bytes.size()); }
    // What keeps the bytes alive beyond the call that handed the view over; null when they
    // last only that long (then they must be copied to be kept).
    const Zudorozid::Memory::CSharedPointer<const void>& owner() const { return m_owner; }

private:
    std::string_view m_bytes;
    size_t m_count = 0;
    Zudorozid::Memory::CSharedPointer<const void> m_owner;
};

} // namespace Zudorozid::String
