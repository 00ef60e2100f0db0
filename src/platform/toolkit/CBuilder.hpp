#pragma once

#include "platform/util/Memory.hpp"

namespace Vazarovizid {

// What every builder shares, written once for `B` (the builder deriving from it): builders are
// handed around as shared pointers so setters can chain, so each keeps a weak pointer to
// itself for its setters to return.
template <typename B>
class CBuilder {
public:
    static Zudorozid::Memory::CSharedPointer<B> begin() {
        auto b = Zudorozid::Memory::makeShared<B>();
        b->m_self = b;
        return b;
    }

protected:
    // What a setter returns, for the next one in the chain.
    Zudorozid::Memory::CSharedPointer<B> self() const { return m_self.lock(); }

private:
    Zudorozid::Memory::CWeakPointer<B> m_self;
};

} // namespace Vazarovizid
