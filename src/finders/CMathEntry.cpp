/*
 * Copies the bare result, without the "= " that the row's label shows.
 */
#include "finders/CMathEntry.hpp"

#include "query/Clipboard.hpp"

void CMathEntry::run() {
    copyToClipboard(m_result);
}
