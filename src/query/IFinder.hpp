#pragma once

#include <string>
#include <vector>

#include "query/SFinderResult.hpp"

// A search provider. getResultsForQuery runs on the query worker thread.
class IFinder {
public:
    virtual ~IFinder() = default;

    // Ranked results, best first.
    virtual std::vector<SFinderResult> getResultsForQuery(const std::string& query) = 0;
    // Whether the results are ranked by how their labels match the text (the fuzzy matcher),
    // so the window marks what matched. A calculator's answer matches nothing it was asked.
    virtual bool marksMatches() const { return true; }
    // One-time preparation after construction (main thread, before the window exists).
    virtual void init() {}
};
