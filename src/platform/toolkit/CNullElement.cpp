#include "platform/toolkit/CNullElement.hpp"

#include "platform/toolkit/BuilderSupport.hpp"

namespace Vazarovizid {

using Zudorozid::Memory::CSharedPointer;

CNullElement::CNullElement(const SData& data) : m_data(data) {
    m_requestedSize = data.size;
}

CSharedPointer<CNullBuilder> CNullElement::rebuild() {
    return Detail::rebuildFrom<CNullBuilder>(*this);
}

void CNullElement::applyData(const SData& data) {
    m_data = data;
    setRequestedSize(data.size);
}

CSharedPointer<CNullBuilder> CNullBuilder::begin() {
    return Detail::makeBuilder<CNullBuilder>();
}
CSharedPointer<CNullBuilder> CNullBuilder::size(const CDynamicSize& size) {
    m_data.size = size;
    return m_self.lock();
}
CSharedPointer<CNullElement> CNullBuilder::commence() {
    return Detail::commitBuilder<CNullElement>(*this);
}

} // namespace Vazarovizid
