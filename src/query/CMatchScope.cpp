/*
 * Scopes form a per-thread stack: each remembers the pointer it replaced and puts it back.
 */
#include "query/CMatchScope.hpp"

namespace {

const SMatchOptions DEFAULT_OPTIONS;
thread_local const SMatchOptions* t_options = nullptr;

} // namespace

CMatchScope::CMatchScope(const SMatchOptions& options) : m_previous(t_options) {
    // Only the address is kept: `options` must outlive the scope.
    t_options = &options;
}

CMatchScope::~CMatchScope() {
    t_options = m_previous;
}

const SMatchOptions& CMatchScope::current() {
    return t_options ? *t_options : DEFAULT_OPTIONS;
}
