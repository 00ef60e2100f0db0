#pragma once

#include <string>
#include <vector>

#include "finders/CIPCFinder.hpp"
#include "ui/SWindowParts.hpp"
#include "ui/UITestSupport.hpp"

// A window's parts with the option-list finder behind it, as the first instance hands them in:
// a closed picker's list is dropped from the finder.
inline SWindowParts pickerParts() {
    SWindowParts parts = programParts();
    parts.dropPickerOptions = [] {
        if (g_pIPCFinder)
            g_pIPCFinder->setOptions(std::vector<std::string>{});
    };
    return parts;
}
