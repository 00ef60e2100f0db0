#pragma once

#include "platform/toolkit/IElement.hpp"

namespace Vazarovizid {

class CNullBuilder;

// Takes space and draws nothing; also a plain container.
class CNullElement : public IElement {
public:
    struct SData {
        CDynamicSize size{CDynamicSize::SIZING_ABSOLUTE, CDynamicSize::SIZING_ABSOLUTE, {0, 0}};
    };

    explicit CNullElement(const SData& data);
    Zudorozid::Memory::CSharedPointer<CNullBuilder> rebuild();
    void applyData(const SData& data);
    const SData& data() const { return m_data; }

private:
    SData m_data;
};

class CNullBuilder {
public:
    static Zudorozid::Memory::CSharedPointer<CNullBuilder> begin();
    Zudorozid::Memory::CSharedPointer<CNullBuilder> size(const CDynamicSize& size);
    Zudorozid::Memory::CSharedPointer<CNullElement> commence();

    CNullBuilder() = default;

public: // toolkit-internal
    CNullElement::SData m_data;
    Zudorozid::Memory::CWeakPointer<CNullElement> m_target;
    std::weak_ptr<CNullBuilder> m_self;
};

} // namespace Vazarovizid
