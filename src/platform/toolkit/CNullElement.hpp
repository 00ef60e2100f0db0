/*
 * Declares an element with no painting or layout of its own, whose only setting is its size, and
 * the builder that creates or updates it.
 */
#pragma once

#include "platform/toolkit/CElementBuilder.hpp"
#include "platform/toolkit/IElement.hpp"

namespace Vazarovizid {

class CNullBuilder;

// Takes space and draws nothing; also a plain container.
class CNullElement : public IElement {
public:
    struct SData {
        // Zero by zero in absolute units, so it takes no room until a size is set.
        CDynamicSize size{CDynamicSize::SIZING_ABSOLUTE, CDynamicSize::SIZING_ABSOLUTE, {0, 0}};
    };

    explicit CNullElement(const SData& data);
    Zudorozid::Memory::CSharedPointer<CNullBuilder> rebuild();
    void applyData(const SData& data);
    const SData& data() const { return m_data; }

private:
    SData m_data;
};

class CNullBuilder : public CElementBuilder<CNullBuilder, CNullElement> {
public:
    Zudorozid::Memory::CSharedPointer<CNullBuilder> size(const CDynamicSize& size);
};

} // namespace Vazarovizid
