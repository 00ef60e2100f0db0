#pragma once

#include "platform/toolkit/CLinearLayoutElement.hpp"

namespace Vazarovizid {

// Stacks its children left to right with a gap (see CLinearLayoutElement).
using CRowLayoutElement = CLinearLayoutElement<ORIENTATION_HORIZONTAL>;
using CRowLayoutBuilder = CLinearLayoutBuilder<ORIENTATION_HORIZONTAL>;

} // namespace Vazarovizid
