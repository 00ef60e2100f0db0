#pragma once

#include "core/SStartOptions.hpp"

// The first-instance road, in the instance library: builds the long-lived parts and runs the
// event loop until it ends. Returns the process's exit status. The executable finds it with
// dlsym, so the name is not mangled.
extern "C" int tessalyRunFirstInstance(const SStartOptions* options, const char* waylandDisplay);

using PTessalyRunFirstInstance = int (*)(const SStartOptions*, const char*);
inline constexpr const char* FIRST_INSTANCE_ENTRY = "tessalyRunFirstInstance";
inline constexpr const char* INSTANCE_LIBRARY_NAME = "libtessaly-instance.so";
