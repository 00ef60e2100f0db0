/*
 * Keeps one searchable character as inline UTF-8 bytes, with a view of its name and a local copy
 * of its use count. The code point is decoded from those bytes on demand, and run() updates the
 * cache before refreshing the copy.
 */
#include "finders/CUnicodeEntry.hpp"

#include <unicode/utf8.h>

#include "platform/util/StringUtils.hpp"
#include "query/CEntryCache.hpp"
#include "query/Clipboard.hpp"

// 150,000 of them live for the whole run.
static_assert(sizeof(CUnicodeEntry) <= 40);

CUnicodeEntry::CUnicodeEntry(char32_t codePoint, std::string_view searchString, CEntryCache* cache)
    : m_searchString(searchString), m_cache(cache) {
    int32_t length = 0;
    // This macro checks neither range nor space, so the caller must pass a valid, non-surrogate
    // code point. U+00E9 is stored as C3 A9, and the two bytes left over stay zero.
    U8_APPEND_UNSAFE(m_character, length, static_cast<UChar32>(codePoint));
    if (m_cache)
        m_count.store(m_cache->getCount(std::string(value())), std::memory_order_relaxed);
}

CUnicodeEntry::CUnicodeEntry(const CUnicodeEntry& other)
    : IFinderResult(other), m_searchString(other.m_searchString), m_cache(other.m_cache),
      m_count(other.m_count.load(std::memory_order_relaxed)) {
    std::copy(std::begin(other.m_character), std::end(other.m_character), m_character);
}

char32_t CUnicodeEntry::codePoint() const {
    UChar32 c = 0;
    int32_t i = 0;
    U8_NEXT_UNSAFE(m_character, i, c);
    return static_cast<char32_t>(c);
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
    copyToClipboard(character);
}
