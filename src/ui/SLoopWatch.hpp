#pragma once

#include <functional>

// A descriptor the window's loop serves for a part the window does not know of, and what to do
// when it is readable.
struct SLoopWatch {
    int fd = -1;
    std::function<void()> onReadable;
};
