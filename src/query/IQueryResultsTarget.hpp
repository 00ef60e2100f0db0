#pragma once

#include <functional>
#include <vector>

#include "query/SFinderResult.hpp"

// Where the query processor delivers ranked results: the launcher window in the program,
// a fake in tests.
class IQueryResultsTarget {
public:
    virtual ~IQueryResultsTarget() = default;

    // Thread-safe: runs `fn` later on the UI thread, in posting order.
    virtual void postToUI(std::function<void()> fn) = 0;
    // UI thread. Shows a result list; returns true when an activation deferred until these
    // results arrived is now due.
    virtual bool updateResults(std::vector<SFinderResult>&& results) = 0;
    // UI thread. Runs the selected result.
    virtual void activateSelected() = 0;
};
