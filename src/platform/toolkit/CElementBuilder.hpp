#pragma once

#include "platform/toolkit/CBuilder.hpp"

namespace Vazarovizid {

// The builder of an element `E` (which has an SData, a constructor from it and applyData):
// it collects an SData, and commence() either updates the element it was made from (by the
// element's rebuild()) or makes a new one.
template <typename B, typename E>
class CElementBuilder : public CBuilder<B> {
public:
    Zudorozid::Memory::CSharedPointer<E> commence() {
        if (auto target = m_target.lock()) {
            target->applyData(m_data);
            return target;
        }
        auto e = Zudorozid::Memory::makeShared<E>(m_data);
        m_target = e;
        return e;
    }

    // A builder holding `element`'s data whose commence() updates `element`.
    static Zudorozid::Memory::CSharedPointer<B> from(E& element) {
        auto b = CBuilder<B>::begin();
        b->m_data = element.data();
        b->m_target = Zudorozid::Memory::dynamicPointerCast<E>(element.shared_from_this());
        return b;
    }

public: // toolkit-internal
    typename E::SData m_data;
    Zudorozid::Memory::CWeakPointer<E> m_target;
};

} // namespace Vazarovizid
