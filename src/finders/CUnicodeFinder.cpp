/*
 * Builds a table of named Unicode characters once and answers name queries from it. ICU reports
 * runs of code points by category to collectRange(), which gathers their names; buildTable() then
 * turns the recorded offsets into entries that view one shared name block. Both lookups wait on
 * m_build before touching the table. Results share ownership of the table, so their entries stay
 * valid while a result is held.
 */
#include "finders/CUnicodeFinder.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <unicode/uchar.h>

#include "query/FuzzyMatcher.hpp"

using Zudorozid::Memory::CSharedPointer;

namespace {

constexpr size_t MAX_RESULTS = 50;
constexpr UChar32 CODE_POINT_LIMIT = 0x110000;
// Names are asked for into a buffer this big first; only longer ones need a buffer of their own.
constexpr int32_t NAME_BUFFER_SIZE = 256;

bool isLeftOut(int8_t category) {
    return category == U_UNASSIGNED || category == U_PRIVATE_USE_CHAR || category == U_SURROGATE;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

struct SNamedCodePoint {
    UChar32 codePoint;
    uint32_t nameOffset;
    uint32_t nameLength;
};

struct CNameCollector {
    std::string names;
    std::vector<SNamedCodePoint> found;

    void add(UChar32 c) {
        char buffer[NAME_BUFFER_SIZE];
        UErrorCode error = U_ZERO_ERROR;
        int32_t length = u_charName(c, U_EXTENDED_CHAR_NAME, buffer, NAME_BUFFER_SIZE, &error);
        std::string longName;
        const char* name = buffer;
        if (error == U_BUFFER_OVERFLOW_ERROR && length > 0) {
            // On overflow ICU returns the full length without the terminator, so a 300-character
            // name needs 301 bytes. The error is reset below because ICU calls do nothing when
            // handed a failure code.
            longName.resize(static_cast<size_t>(length) + 1);
            error = U_ZERO_ERROR;
            length = u_charName(c, U_EXTENDED_CHAR_NAME, longName.data(), length + 1, &error);
            name = longName.data();
        }
        if (U_FAILURE(error) || length <= 0)
            return;

        const size_t offset = names.size();
        // An offset is kept instead of a view, since names may reallocate as it grows.
        found.push_back({c, static_cast<uint32_t>(offset), static_cast<uint32_t>(length)});
        names.append(name, static_cast<size_t>(length));
        std::transform(names.begin() + static_cast<std::ptrdiff_t>(offset), names.end(),
                       names.begin() + static_cast<std::ptrdiff_t>(offset), lowerAscii);
    }
};

// Called once per run of code points sharing a general category; whole unassigned and
// private-use planes are skipped without looking at a single code point.
UBool collectRange(const void* context, UChar32 start, UChar32 limit, UCharCategory category) {
    auto* collector = static_cast<CNameCollector*>(const_cast<void*>(context));
    // Returning true moves on to the next run; false would end the enumeration and cut the table
    // short.
    if (isLeftOut(category))
        return true;
    for (UChar32 c = start; c < limit && c < CODE_POINT_LIMIT; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        collector->add(c);
    }
    return true;
}

} // namespace

// Entries hold views into names and a bare cache pointer, so the table owns both for as long as
// any result shares it.
struct CUnicodeFinder::STable {
    std::string names;
    std::vector<CUnicodeEntry> entries;
    CSharedPointer<CEntryCache> cache;
};

CUnicodeFinder::CUnicodeFinder()
    : m_cache(Zudorozid::Memory::makeShared<CEntryCache>("unicode")), m_build([this] { buildTable(); }) {}

void CUnicodeFinder::buildTable() {
    CNameCollector collector;
    collector.found.reserve(160'000);
    collector.names.reserve(4u << 20);
    u_enumCharTypes(collectRange, &collector);

    auto table = Zudorozid::Memory::makeShared<STable>();
    // The names must reach their final string before views are taken; changing it afterwards could
    // leave every searchString dangling.
    table->names = std::move(collector.names);
    table->cache = m_cache;
    table->entries.reserve(collector.found.size());
    for (const auto& f : collector.found) {
        const std::string_view searchString(table->names.data() + f.nameOffset, f.nameLength);
        table->entries.emplace_back(static_cast<char32_t>(f.codePoint), searchString, m_cache.get());
    }

    std::vector<CSharedPointer<IFinderResult>> searchList;
    searchList.reserve(table->entries.size());
    // Entry addresses are taken only once the vector is complete, as growth would move the
    // entries.
    for (auto& entry : table->entries)
        searchList.emplace_back(table, &entry);

    m_table = std::move(table);
    m_searchList = std::move(searchList);
}

// The span borrows from the table and does not keep it alive.
std::span<const CUnicodeEntry> CUnicodeFinder::characters() const {
    m_build.wait();
    if (!m_table)
        return {};
    return m_table->entries;
}

std::vector<SFinderResult> CUnicodeFinder::getResultsForQuery(const std::string& query) {
    // An empty query scores every name 0 (no name is blank), so the ranking would return the
    // table's head in code point order: take it directly instead of scoring 150,000 names.
    m_build.wait();
    auto chosen = headOrFuzzySearch(m_searchList, query, MAX_RESULTS);

    std::vector<SFinderResult> results;
    results.reserve(chosen.size());
    for (auto& found : chosen) {
        // The cast holds because buildTable() fills m_searchList with CUnicodeEntry objects only.
        const auto* entry = static_cast<const CUnicodeEntry*>(found.get());
        SFinderResult record;
        record.label = fmt::format("{} -> {}", entry->value(), entry->name());
        record.result = std::move(found);
        record.hasIcon = false;
        results.push_back(std::move(record));
    }
    return results;
}
