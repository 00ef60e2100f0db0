#pragma once

#include <cstddef>
#include <cstdint>

// What the executable hands the instance library on the first-instance road. Plain C on
// purpose: the executable may carry its own C++ runtime and the library uses the shared one, so
// no C++ type crosses, and everything the executable set up that the instance needs (the log
// flags among it) travels in here, never through state the two might each hold a copy of. A
// change of layout bumps the version: the instance refuses a record it was not built for.
extern "C" {

enum eInstanceStartFlags : uint32_t {
    INSTANCE_START_QUIET = 1u << 0,
    INSTANCE_START_VERBOSE = 1u << 1,
    INSTANCE_START_OPEN_ON_START = 1u << 2,
    INSTANCE_START_TOGGLE = 1u << 3,
    INSTANCE_START_DMENU = 1u << 4,
    // Started by a picker: announce readiness on standard output (see CInstanceStarter).
    INSTANCE_START_NOTIFY_READY = 1u << 5,
    // --check-config: check the configuration file and return, starting nothing.
    INSTANCE_START_CHECK_CONFIG = 1u << 6,
};

struct SInstanceStart {
    uint32_t size;              // sizeof(SInstanceStart) as the executable saw it; first, whatever the version
    uint32_t version;           // INSTANCE_START_VERSION as the executable saw it
    uint32_t flags;             // eInstanceStartFlags
    const char* const* options; // the option list (command line or standard input), optionCount long
    size_t optionCount;
    const char* finderName;     // the forced finder, "" for none; never null
    const char* waylandDisplay; // WAYLAND_DISPLAY, "" when unset; never null
    int launchOutputFd;         // where launched programs write, -1 for the instance's own output
    const char* prompt;         // the prompt of the first opening, "" for none; never null
    uint32_t lines;             // the row limit of the first opening, 0 for none
};

} // extern "C"

inline constexpr uint32_t INSTANCE_START_VERSION = 2;
