#pragma once

#include <string>
#include <vector>

#include "finders/CUnicodeEntry.hpp"
#include "platform/util/Memory.hpp"
#include "query/CEntryCache.hpp"
#include "query/CFinderBuild.hpp"
#include "query/IFinder.hpp"

// Finds characters by their Unicode name; picking one copies it. Uses the usage cache
// "unicode". The table (some 150,000 names) is built on first use, not at start: most runs
// never look a character up, and the table would hold its megabytes for nothing.
class CUnicodeFinder : public IFinder {
public:
    CUnicodeFinder();

    std::vector<SFinderResult> getResultsForQuery(const std::string& query) override;
    // The table in code point order: every assigned, named character outside private use.
    // Built by the first call of this or of getResultsForQuery.
    std::span<const CUnicodeEntry> characters() const;
    const Zudorozid::Memory::CSharedPointer<CEntryCache>& cache() const { return m_cache; }

private:
    // The whole table in three blocks: one for all names, one vector of entries, and the
    // list handed to the matcher, whose pointers share ownership of the table.
    struct STable;

    void buildTable();

    Zudorozid::Memory::CSharedPointer<STable> m_table;
    std::vector<Zudorozid::Memory::CSharedPointer<IFinderResult>> m_searchList;
    Zudorozid::Memory::CSharedPointer<CEntryCache> m_cache;
    mutable CFinderBuild m_build; // last: a running build is waited for before the rest goes
};

inline Zudorozid::Memory::CSharedPointer<CUnicodeFinder> g_pUnicodeFinder;
