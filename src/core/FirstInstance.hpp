#pragma once

#include "core/SInstanceStart.hpp"

// The first-instance road, in the instance library: builds the long-lived parts and runs the
// event loop until it ends. Returns the process's exit status. The executable finds it with
// dlsym, so the name is not mangled; it is the one symbol the library exports.
extern "C" __attribute__((visibility("default"))) int tessalyRunFirstInstance(const SInstanceStart* start);

using PTessalyRunFirstInstance = int (*)(const SInstanceStart*);
inline constexpr const char* FIRST_INSTANCE_ENTRY = "tessalyRunFirstInstance";
inline constexpr const char* INSTANCE_LIBRARY_NAME = "libtessaly-instance.so";
