#pragma once

#include <string>

#include "core/SStartOptions.hpp"

// A start that found the instance lock taken: hand the request to the running instance and,
// for an option list, print the answer. Returns the exit status.
int runClientRoad(const SStartOptions& options, const std::string& waylandDisplay);
