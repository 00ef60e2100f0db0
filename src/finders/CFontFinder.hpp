#pragma once

#include <string>
#include <vector>

#include "finders/CFontEntry.hpp"
#include "platform/util/Memory.hpp"
#include "query/CFinderBuild.hpp"
#include "query/IFinder.hpp"

// Finds installed font faces; picking one copies its name. The faces are listed once, on
// first use (fontconfig itself is set up when the finder is constructed). fontconfig is never shut down: the toolkit's
// text drawing uses it too, and shutting it down under that user aborts the process.
class CFontFinder : public IFinder {
public:
    CFontFinder();

    std::vector<SFinderResult> getResultsForQuery(const std::string& query) override;

    bool fontsAvailable() const { return m_fontsAvailable; }
    const std::vector<Zudorozid::Memory::CSharedPointer<IFinderResult>>& entries() const;

private:
    void buildFontList();

    std::vector<Zudorozid::Memory::CSharedPointer<IFinderResult>> m_entries;
    bool m_fontsAvailable = false;
    mutable CFinderBuild m_build; // last: a running build is waited for before the rest goes
};

inline Zudorozid::Memory::CSharedPointer<CFontFinder> g_pFontFinder;
