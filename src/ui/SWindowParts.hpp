#pragma once

#include <functional>
#include <vector>

#include "platform/util/Memory.hpp"
#include "ui/SLoopWatch.hpp"

class CConfigManager;
class CQueryProcessor;
class CServerIPCSocket;

// What the window works with beyond its own elements, handed in by whoever builds it. Any part
// may be missing (a test builds a window alone); the window then does without it.
struct SWindowParts {
    // Runs what is typed into the search box; a closed picker's list is taken off it.
    Zudorozid::Memory::CWeakPointer<CQueryProcessor> queries;
    // Told of the window's visibility and of each pick; the loop serves its socket.
    Zudorozid::Memory::CWeakPointer<CServerIPCSocket> server;
    // The loop serves its watch on the configuration file.
    Zudorozid::Memory::CWeakPointer<CConfigManager> configuration;
    // Called after each event on that watch, once the file was read again.
    std::function<void()> configurationRead;
    // Further descriptors for the loop, served after the configuration's.
    std::vector<SLoopWatch> watches;
    // Empties the option list a picker handed in; called a turn after that picker closed.
    std::function<void()> dropPickerOptions;
};
