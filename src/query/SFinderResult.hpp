#pragma once

#include <optional>
#include <string>

#include "platform/util/Memory.hpp"
#include "query/IFinderResult.hpp"

// One ranked result as published to the window.
struct SFinderResult {
    std::string label;
    std::string icon;
    Zudorozid::Memory::CSharedPointer<IFinderResult> result;
    std::optional<std::string> fontFamily;
    bool hasIcon = false;
};
