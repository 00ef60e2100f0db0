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
};
