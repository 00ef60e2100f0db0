/*
 * Binds a vertical stack of children to the shared linear layout code. Natural size and child
 * placement are both computed by LinearLayout from this element's gap, while the builder gathers
 * an SData that commence() turns into a new element or applies to the one rebuild() started from.
 */
#include "platform/toolkit/CColumnLayoutElement.hpp"

#include "platform/toolkit/BuilderSupport.hpp"
#include "platform/toolkit/LinearLayout.hpp"

namespace Vazarovizid {

using Zudorozid::Math::Vector2D;
using Zudorozid::Memory::CSharedPointer;

CColumnLayoutElement::CColumnLayoutElement(const SData& data) : m_data(data) {
    m_requestedSize = data.size;
}

CSharedPointer<CColumnLayoutBuilder> CColumnLayoutElement::rebuild() {
    return Detail::rebuildFrom<CColumnLayoutBuilder>(*this);
}

void CColumnLayoutElement::applyData(const SData& data) {
    // Compared before m_data is overwritten, since afterwards both gaps would be equal. The size
    // takes its own route through setRequestedSize().
    const bool gapChanged = data.gap != m_data.gap;
    m_data = data;
    setRequestedSize(data.size);
    if (gapChanged)
        changed(true);
}

Vector2D CColumnLayoutElement::naturalContentSize(const Vector2D& available) const {
    return LinearLayout::naturalSize(*this, available, m_data.gap, true);
}

void CColumnLayoutElement::layoutChildren() {
    LinearLayout::layout(*this, m_data.gap, true);
}

CSharedPointer<CColumnLayoutBuilder> CColumnLayoutBuilder::begin() {
    return Detail::makeBuilder<CColumnLayoutBuilder>();
}
CSharedPointer<CColumnLayoutBuilder> CColumnLayoutBuilder::size(const CDynamicSize& size) {
    m_data.size = size;
    return m_self.lock();
}
CSharedPointer<CColumnLayoutBuilder> CColumnLayoutBuilder::gap(double gap) {
    // A negative gap is stored as 0.
    m_data.gap = gap < 0 ? 0 : gap;
    return m_self.lock();
}
CSharedPointer<CColumnLayoutElement> CColumnLayoutBuilder::commence() {
    return Detail::commitBuilder<CColumnLayoutElement>(*this);
}

} // namespace Vazarovizid
