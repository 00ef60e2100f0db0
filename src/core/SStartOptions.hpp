#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wire/CEncodedStrings.hpp"

// What the command line (and, with --dmenu, standard input) asked for.
struct SStartOptions {
    bool openOnStart = true;
    bool toggle = false;
    bool dmenu = false;
    std::vector<std::string> options;
    // With dmenu: the lines read from standard input, sent in place of `options`.
    Zarodezi::Wire::CEncodedStrings dmenuOptions;
    std::string finderName;
    // Shown before the search text for this opening (-p); empty for none.
    std::string prompt;
    // The most rows shown for this opening (-l), 0 for as many as the panel holds.
    uint32_t lines = 0;
    // Print the chosen option's position in the list instead of its text (--index).
    bool printIndex = false;
    // End the running instance (--quit).
    bool quit = false;
    // Check the configuration file and exit (--check-config).
    bool checkConfig = false;
    // Where launched programs' standard output and error go (the instance's standard error
    // before it was silenced), -1 for wherever the instance's own go.
    int launchOutputFd = -1;
    // Started for a picker: say when ready, then let go of the picker's output (see
    // CInstanceStarter).
    bool notifyReady = false;
};
