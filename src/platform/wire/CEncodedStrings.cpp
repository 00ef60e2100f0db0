/*
 * Builds a string list directly in wire form, each entry a four-byte little-endian length followed
 * by its bytes. Appending writes into reserved space and commits it, and reading goes through
 * views over the same block, so appending may invalidate views taken earlier.
 */
#include "platform/wire/CEncodedStrings.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace Zarodezi::Wire {

CEncodedStrings CEncodedStrings::fromCStrings(const std::vector<std::string>& strings) {
    CEncodedStrings out;
    for (const std::string& s : strings)
        out.append(std::string_view(s.c_str()));
    return out;
}

void CEncodedStrings::append(std::string_view text) {
    append(text, {});
}

void CEncodedStrings::append(std::string_view first, std::string_view second) {
    const size_t length = first.size() + second.size();
    uint8_t* out = m_bytes.reserveTail(4 + length);
    // Thrown before any member changes, so the count and last position still match.
    if (!out)
        throw std::bad_alloc();
    const auto v = static_cast<uint32_t>(length);
    // Lowest byte first: length 300 is stored as 44, 1, 0, 0.
    out[0] = uint8_t(v & 0xff), out[1] = uint8_t(v >> 8 & 0xff), out[2] = uint8_t(v >> 16 & 0xff),
    out[3] = uint8_t(v >> 24 & 0xff);
    if (!first.empty())
        std::memcpy(out + 4, first.data(), first.size());
    if (!second.empty())
        std::memcpy(out + 4 + first.size(), second.data(), second.size());
    // Taken before the commit, while the size is still this entry's start.
    m_lastAt = m_bytes.size();
    m_bytes.commit(4 + length);
    ++m_count;
}

// Needs at least one string.
std::string_view CEncodedStrings::back() const {
    return *CStringArrayView::CIterator(reinterpret_cast<const char*>(m_bytes.data()) + m_lastAt);
}

CStringArrayView CEncodedStrings::view() const {
    return {std::string_view(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()), m_count};
}

bool CEncodedStrings::operator==(const std::vector<std::string>& strings) const {
    return size() == strings.size() && std::equal(begin(), end(), strings.begin());
}

// Entries vary in length, so reaching i means stepping over those before it; i must be below
// size().
std::string_view CEncodedStrings::operator[](size_t i) const {
    auto it = begin();
    std::advance(it, static_cast<std::ptrdiff_t>(i));
    return *it;
}

} // namespace Zarodezi::Wire
