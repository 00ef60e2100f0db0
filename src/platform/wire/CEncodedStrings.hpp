#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/util/CByteBuffer.hpp"
#include "platform/wire/WireFormat.hpp"

namespace Zarodezi::Wire {

// A list of strings kept in their wire form in one growing block (see CStringArrayView), so a
// list of a million lines is one allocation that is sent as it is. Keeping to the limits of
// WireFormat.hpp is the caller's business; CFrameWriter refuses a list that does not.
class CEncodedStrings {
public:
    CEncodedStrings() = default;
    CEncodedStrings(CEncodedStrings&&) = default;
    CEncodedStrings& operator=(CEncodedStrings&&) = default;
    // Each string up to its first NUL byte, as a C string would be sent.
    static CEncodedStrings fromCStrings(const std::vector<std::string>& strings);

    void append(std::string_view text);
    // Appends `first` and `second` as one string (a line that arrived in two reads).
    void append(std::string_view first, std::string_view second);

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // Walks the list from its start: for checks and short lists.
    std::string_view operator[](size_t i) const;
    std::string_view back() const;
    CStringArrayView view() const;
    // The same strings in the same order.
    bool operator==(const std::vector<std::string>& strings) const;
    CStringArrayView::CIterator begin() const { return view().begin(); }
    CStringArrayView::CIterator end() const { return view().end(); }

private:
    Zudorozid::Memory::CByteBuffer m_bytes;
    size_t m_count = 0;
    size_t m_lastAt = 0; // where the last string's length field starts
};

} // namespace Zarodezi::Wire
