#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/util/Memory.hpp"
#include "query/IFinderResult.hpp"
#include "query/SMarkedRange.hpp"

// One ranked result as published to the window.
struct SFinderResult {
    std::string label;
    std::string icon;
    Zudorozid::Memory::CSharedPointer<IFinderResult> result;
    std::optional<std::string> fontFamily;
    bool hasIcon = false;
    // What the query matched in `label`; filled by the query processor after ranking.
    std::vector<SMarkedRange> marks;
};
