/*
 * Implements an element that adds only a requested size to the base element, together with the
 * builder that sets this size and can be refilled from an existing element.
 */
#include "platform/toolkit/CNullElement.hpp"

namespace Vazarovizid {

using Zudorozid::Memory::CSharedPointer;

CNullElement::CNullElement(const SData& data) : m_data(data) {
    m_requestedSize = data.size;
}

CSharedPointer<CNullBuilder> CNullElement::rebuild() {
    return CNullBuilder::from(*this);
}

void CNullElement::applyData(const SData& data) {
    m_data = data;
    setRequestedSize(data.size);
}

CSharedPointer<CNullBuilder> CNullBuilder::size(const CDynamicSize& size) {
    m_data.size = size;
    return self();
}

} // namespace Vazarovizid
