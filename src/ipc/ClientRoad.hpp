#pragma once

#include <string>

#include "core/SStartOptions.hpp"

// A start that found the instance lock taken: hand the request to the running instance and,
// for an option list, print the answer. Returns the exit status.
//
// A picker keeps trying for `waitMs` to reach an instance that does not answer yet (one that is
// still starting); a plain start tries once, waiting as long for the greeting.
int runClientRoad(const SStartOptions& options, const std::string& waylandDisplay, int waitMs);
int runClientRoad(const SStartOptions& options, const std::string& waylandDisplay);

// Whether this start hands an option list over and waits for the answer (with --dmenu also
// when standard input held none: such a start must not hang either).
bool isPicker(const SStartOptions& options);

// --quit with an instance running: asks it to end. Returns the exit status; the caller waits
// for the instance's lock to see it gone.
int runQuitRoad(const std::string& waylandDisplay);
