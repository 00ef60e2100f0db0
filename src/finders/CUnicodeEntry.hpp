#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "query/IFinderResult.hpp"

class CEntryCache;

// One character of the Unicode table. Kept small, since there are about 150,000 of them: the
// lower-cased name lives in the table's name block, the UTF-8 bytes inline.
class CUnicodeEntry : public IFinderResult {
public:
    CUnicodeEntry(char32_t codePoint, std::string_view searchString, CEntryCache* cache);
    // The table is built in a vector; the count is copied as a plain value.
    CUnicodeEntry(const CUnicodeEntry& other);
    CUnicodeEntry& operator=(const CUnicodeEntry&) = delete;

    uint8_t type() const override { return 1; }
    // Counts the use, then copies the character.
    void run() override;
    std::span<const std::string_view> fuzzables() const override { return {&m_searchString, 1}; }
    std::string_view value() const override { return {m_character, characterLength()}; }
    uint32_t frequency() const override { return m_count.load(std::memory_order_relaxed); }

    // The extended name in capitals, as the row shows it ("LATIN SMALL LETTER E WITH ACUTE",
    // "<CONTROL-0007>").
    std::string name() const;
    char32_t codePoint() const;

private:
    // The UTF-8 lead byte says how many bytes follow; keeping neither the length nor the code
    // point holds the entry at 40 bytes.
    size_t characterLength() const {
        const auto lead = static_cast<uint8_t>(m_character[0]);
        return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }

    std::string_view m_searchString;
    CEntryCache* m_cache = nullptr;
    // Written by run() on the UI thread while the matcher's threads read it.
    std::atomic<uint32_t> m_count = 0;
    char m_character[4] = {};
};
