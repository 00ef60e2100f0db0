#pragma once

#include <string>
#include <vector>

#include "core/SInstanceStart.hpp"
#include "core/SStartOptions.hpp"
#include "platform/util/Result.hpp"

// The executable's side of the hand-over: a record pointing into `options`, `display` and
// `optionPointers` (which it fills), so all three must outlive the record. The log flags are
// read from the log as the command line left them.
SInstanceStart makeInstanceStart(const SStartOptions& options, const std::string& display,
                                 std::vector<const char*>& optionPointers);

// The instance's side: the start options copied out of `start`, with the log flags applied to
// this library's log. A record of another size or version is an error, saying which.
struct SReceivedStart {
    SStartOptions options;
    std::string waylandDisplay;
};
Zudorozid::Result<SReceivedStart> receiveInstanceStart(const SInstanceStart* start);
