#pragma once

#include <string>
#include <vector>

#include "finders/CUnicodeEntry.hpp"
#include "platform/util/Memory.hpp"
#include "query/CEntryCache.hpp"
#include "query/IFinder.hpp"

// Finds characters by their Unicode name; picking one copies it. Uses the usage cache
// "unicode".
class CUnicodeFinder : public IFinder {
public:
    CUnicodeFinder();

    std::vector<SFinderResult> getResultsForQuery(const std::string& query) override;
    // Builds the table of every assigned, named character outside private use.
    void init() override;

    // The table in code point order (empty before init).
    std::span<const CUnicodeEntry> characters() const;
    const Zudorozid::Memory::CSharedPointer<CEntryCache>& cache() const { return m_cache; }

private:
    // The whole table in three blocks: one for all names, one vector of entries, and the
    // list handed to the matcher, whose pointers share ownership of the table.
    struct STable;

    Zudorozid::Memory::CSharedPointer<STable> m_table;
    std::vector<Zudorozid::Memory::CSharedPointer<IFinderResult>> m_searchList;
    Zudorozid::Memory::CSharedPointer<CEntryCache> m_cache;
};

inline Zudorozid::Memory::CSharedPointer<CUnicodeFinder> g_pUnicodeFinder;
