#pragma once

#include "platform/toolkit/IElement.hpp"

// The stacking shared by the column and row layouts.
namespace Vazarovizid::LinearLayout {

Zudorozid::Math::Vector2D naturalSize(const IElement& element, const Zudorozid::Math::Vector2D& available, double gap,
                                      bool vertical);
void layout(IElement& element, double gap, bool vertical);

} // namespace Vazarovizid::LinearLayout
