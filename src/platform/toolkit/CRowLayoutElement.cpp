/*
 * Forwards measuring and placing of a left-to-right row to the shared linear layout functions,
 * adding the row's own gap. The builder collects size and gap, and commence() hands them over
 * through the shared builder helpers.
 */
#include "platform/toolkit/CRowLayoutElement.hpp"

#include "platform/toolkit/BuilderSupport.hpp"
#include "platform/toolkit/LinearLayout.hpp"

namespace Vazarovizid {

using Zudorozid::Math::Vector2D;
using Zudorozid::Memory::CSharedPointer;

CRowLayoutElement::CRowLayoutElement(const SData& data) : m_data(data) {
    m_requestedSize = data.size;
}

CSharedPointer<CRowLayoutBuilder> CRowLayoutElement::rebuild() {
    return Detail::rebuildFrom<CRowLayoutBuilder>(*this);
}

void CRowLayoutElement::applyData(const SData& data) {
    // Read before the assignment below replaces the old gap.
    const bool gapChanged = data.gap != m_data.gap;
    m_data = data;
    setRequestedSize(data.size);
    // A new gap moves the children even when the requested size stays the same, so it is reported
    // on its own.
    if (gapChanged)
        changed(true);
}

Vector2D CRowLayoutElement::naturalContentSize(const Vector2D& available) const {
    // The false selects the horizontal axis; layoutChildren() must pass the same value, or the
    // measured size would not match the placement.
    return LinearLayout::naturalSize(*this, available, m_data.gap, false);
}

void CRowLayoutElement::layoutChildren() {
    LinearLayout::layout(*this, m_data.gap, false);
}

CSharedPointer<CRowLayoutBuilder> CRowLayoutBuilder::begin() {
    return Detail::makeBuilder<CRowLayoutBuilder>();
}
CSharedPointer<CRowLayoutBuilder> CRowLayoutBuilder::size(const CDynamicSize& size) {
    m_data.size = size;
    return m_self.lock();
}
CSharedPointer<CRowLayoutBuilder> CRowLayoutBuilder::gap(double gap) {
    // Negative gaps become 0, so neighbours are not pulled over each other.
    m_data.gap = gap < 0 ? 0 : gap;
    return m_self.lock();
}
CSharedPointer<CRowLayoutElement> CRowLayoutBuilder::commence() {
    return Detail::commitBuilder<CRowLayoutElement>(*this);
}

} // namespace Vazarovizid
