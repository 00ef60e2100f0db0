/*
 * Handles a picked option by writing its text to the trace log.
 */
#include "finders/CIPCEntry.hpp"

#include "core/Log.hpp"

void CIPCEntry::run() {
    Log::log(Log::TRACE, "Selected {}", value());
}
