#pragma once

#include "platform/toolkit/CLinearLayoutElement.hpp"

namespace Vazarovizid {

// Stacks its children top to bottom with a gap (see CLinearLayoutElement).
using CColumnLayoutElement = CLinearLayoutElement<ORIENTATION_VERTICAL>;
using CColumnLayoutBuilder = CLinearLayoutBuilder<ORIENTATION_VERTICAL>;

} // namespace Vazarovizid
