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
    // One-time preparation after construction (main thread, before the window exists).
    virtual void init() {}
};
