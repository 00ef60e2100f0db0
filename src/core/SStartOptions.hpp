#pragma once

#include <string>
#include <vector>

// What the command line (and, with --dmenu, standard input) asked for.
struct SStartOptions {
    bool openOnStart = true;
    bool toggle = false;
    bool dmenu = false;
    std::vector<std::string> options;
    std::string finderName;
    // Where launched programs' standard output and error go (the instance's standard error
    // before it was silenced), -1 for wherever the instance's own go.
    int launchOutputFd = -1;
    // Started for a picker: say when ready, then let go of the picker's output (see
    // CInstanceStarter).
    bool notifyReady = false;
};
