#include "platform/wire/CEncodedStrings.hpp"

namespace Zarodezi::Wire {

namespace {

void putLength(std::string& out, size_t length) {
    const auto v = static_cast<uint32_t>(length);
    const char b[4] = {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
    out.append(b, 4);
}

} // namespace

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
    m_offsets.push_back(static_cast<uint32_t>(m_bytes.size()));
    putLength(m_bytes, first.size() + second.size());
    m_bytes.append(first);
    m_bytes.append(second);
}

std::string_view CEncodedStrings::operator[](size_t i) const {
    return *CStringArrayView::CIterator(m_bytes.data() + m_offsets[i]);
}

} // namespace Zarodezi::Wire
