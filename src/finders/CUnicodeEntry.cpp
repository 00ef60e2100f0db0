#include "finders/CUnicodeEntry.hpp"

#include <unicode/utf8.h>

#include "platform/util/StringUtils.hpp"
#include "query/CEntryCache.hpp"
#include "query/Clipboard.hpp"

CUnicodeEntry::CUnicodeEntry(char32_t codePoint, std::string_view searchString, CEntryCache* cache)
    : m_searchString(searchString), m_cache(cache), m_codePoint(codePoint) {
    int32_t length = 0;
    U8_APPEND_UNSAFE(m_character, length, static_cast<UChar32>(codePoint));
    m_characterLength = static_cast<uint8_t>(length);
    if (m_cache)
        m_count.store(m_cache->getCount(std::string(value())), std::memory_order_relaxed);
}

CUnicodeEntry::CUnicodeEntry(const CUnicodeEntry& other)
    : IFinderResult(other), m_searchString(other.m_searchString), m_cache(other.m_cache),
      m_count(other.m_count.load(std::memory_order_relaxed)), m_codePoint(other.m_codePoint),
      m_characterLength(other.m_characterLength) {
    std::copy(std::begin(other.m_character), std::end(other.m_character), m_character);
}

std::string CUnicodeEntry::name() const {
    // Upper-casing the lower-cased name gives the same bytes as upper-casing the original.
    return Zudorozid::String::toUpperAscii(m_searchString);
}

void CUnicodeEntry::run() {
    const std::string character(value());
    if (m_cache) {
        m_cache->recordUse(character);
        m_count.store(m_cache->getCount(character), std::memory_order_relaxed);
    }
    copyToClipboard(character, false);
}
