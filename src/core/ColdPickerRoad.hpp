#pragma once

#include <string>

#include "core/SStartOptions.hpp"

// A picker that found no running instance (and has let go of the lock again): starts the
// instance in the background, waits until it accepts connections, then takes the client road
// as if it had been running. When the instance cannot start, prints why and returns 1. Returns
// the exit status.
int runColdPickerRoad(const SStartOptions& options, const std::string& waylandDisplay);
