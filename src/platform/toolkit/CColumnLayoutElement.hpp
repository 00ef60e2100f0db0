#pragma once

#include "platform/toolkit/IElement.hpp"

namespace Vazarovizid {

class CColumnLayoutBuilder;

// Stacks its children top to bottom with a gap. Relative heights are fractions of the content
// height and shrink together when they would overflow; growing children share what is left.
class CColumnLayoutElement : public IElement {
public:
    struct SData {
        CDynamicSize size{CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, {1, 1}};
        double gap = 0;
    };

    explicit CColumnLayoutElement(const SData& data);
    Zudorozid::Memory::CSharedPointer<CColumnLayoutBuilder> rebuild();
    void applyData(const SData& data);
    const SData& data() const { return m_data; }

    Zudorozid::Math::Vector2D naturalContentSize(const Zudorozid::Math::Vector2D& available) const override;
    void layoutChildren() override;

private:
    SData m_data;
};

class CColumnLayoutBuilder {
public:
    static Zudorozid::Memory::CSharedPointer<CColumnLayoutBuilder> begin();
    Zudorozid::Memory::CSharedPointer<CColumnLayoutBuilder> size(const CDynamicSize& size);
    Zudorozid::Memory::CSharedPointer<CColumnLayoutBuilder> gap(double gap);
    Zudorozid::Memory::CSharedPointer<CColumnLayoutElement> commence();

    CColumnLayoutBuilder() = default;

public: // toolkit-internal
    CColumnLayoutElement::SData m_data;
    Zudorozid::Memory::CWeakPointer<CColumnLayoutElement> m_target;
    std::weak_ptr<CColumnLayoutBuilder> m_self;
};

} // namespace Vazarovizid
