#pragma once

#include "query/SMatchOptions.hpp"

// Makes `options` the ones fuzzySearch uses on this thread while the scope lives. The query
// processor opens one around each finder call: finders hand the text to the matcher as they
// got it and never see the options, which belong to the request, not to the finder. Scopes
// nest; outside any scope the default options apply.
class CMatchScope {
public:
    explicit CMatchScope(const SMatchOptions& options);
    ~CMatchScope();

    CMatchScope(const CMatchScope&) = delete;
    CMatchScope& operator=(const CMatchScope&) = delete;

    // The options of the innermost scope on this thread, or the defaults.
    static const SMatchOptions& current();

private:
    const SMatchOptions* m_previous;
};
