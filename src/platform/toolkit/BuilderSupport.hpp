#pragma once

#include "platform/util/Memory.hpp"

namespace Vazarovizid::Detail {

// Builders are handed around as shared pointers so setters can chain: each builder keeps a weak
// pointer to itself to return from its setters.
template <typename B>
Zudorozid::Memory::CSharedPointer<B> makeBuilder() {
    auto b = Zudorozid::Memory::makeShared<B>();
    b->m_self = b;
    return b;
}

// Commits a builder: updates the element it was made from, or makes a new one.
template <typename E, typename B>
Zudorozid::Memory::CSharedPointer<E> commitBuilder(B& builder) {
    if (auto target = builder.m_target.lock()) {
        target->applyData(builder.m_data);
        return target;
    }
    auto e = Zudorozid::Memory::makeShared<E>(builder.m_data);
    builder.m_target = e;
    return e;
}

template <typename B, typename E>
Zudorozid::Memory::CSharedPointer<B> rebuildFrom(E& element) {
    auto b = makeBuilder<B>();
    b->m_data = element.data();
    b->m_target = Zudorozid::Memory::dynamicPointerCast<E>(element.shared_from_this());
    return b;
}

} // namespace Vazarovizid::Detail
