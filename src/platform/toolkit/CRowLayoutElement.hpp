#pragma once

#include "platform/toolkit/IElement.hpp"

namespace Vazarovizid {

class CRowLayoutBuilder;

// Stacks its children left to right with a gap. Relative widths are fractions of the content
// width and shrink together when they would overflow; growing children share what is left.
class CRowLayoutElement : public IElement {
public:
    struct SData {
        CDynamicSize size{CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, {1, 1}};
        double gap = 0;
    };

    explicit CRowLayoutElement(const SData& data);
    Zudorozid::Memory::CSharedPointer<CRowLayoutBuilder> rebuild();
    void applyData(const SData& data);
    const SData& data() const { return m_data; }

    Zudorozid::Math::Vector2D naturalContentSize(const Zudorozid::Math::Vector2D& available) const override;
    void layoutChildren() override;

private:
    SData m_data;
};

class CRowLayoutBuilder {
public:
    static Zudorozid::Memory::CSharedPointer<CRowLayoutBuilder> begin();
    Zudorozid::Memory::CSharedPointer<CRowLayoutBuilder> size(const CDynamicSize& size);
    Zudorozid::Memory::CSharedPointer<CRowLayoutBuilder> gap(double gap);
    Zudorozid::Memory::CSharedPointer<CRowLayoutElement> commence();

    CRowLayoutBuilder() = default;

public: // toolkit-internal
    CRowLayoutElement::SData m_data;
    Zudorozid::Memory::CWeakPointer<CRowLayoutElement> m_target;
    std::weak_ptr<CRowLayoutBuilder> m_self;
};

} // namespace Vazarovizid
