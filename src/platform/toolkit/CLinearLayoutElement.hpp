#pragma once

#include <cstdint>

#include "platform/toolkit/CElementBuilder.hpp"
#include "platform/toolkit/IElement.hpp"

namespace Vazarovizid {

enum eOrientation : uint8_t {
    ORIENTATION_HORIZONTAL = 0, // left to right: a row
    ORIENTATION_VERTICAL = 1,   // top to bottom: a column
};

template <eOrientation O>
class CLinearLayoutBuilder;

// Stacks its children along its orientation with a gap. Relative sizes along it are fractions
// of the content size and shrink together when they would overflow; growing children share
// what is left. Across it, children sit at the start unless centred or pushed to the end.
// Used under its two names, CColumnLayoutElement and CRowLayoutElement.
template <eOrientation O>
class CLinearLayoutElement : public IElement {
public:
    struct SData {
        CDynamicSize size{CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, {1, 1}};
        double gap = 0;
    };

    explicit CLinearLayoutElement(const SData& data);
    Zudorozid::Memory::CSharedPointer<CLinearLayoutBuilder<O>> rebuild();
    void applyData(const SData& data);
    const SData& data() const { return m_data; }

    Zudorozid::Math::Vector2D naturalContentSize(const Zudorozid::Math::Vector2D& available) const override;
    void layoutChildren() override;

private:
    SData m_data;
};

template <eOrientation O>
class CLinearLayoutBuilder : public CElementBuilder<CLinearLayoutBuilder<O>, CLinearLayoutElement<O>> {
public:
    Zudorozid::Memory::CSharedPointer<CLinearLayoutBuilder> size(const CDynamicSize& size);
    Zudorozid::Memory::CSharedPointer<CLinearLayoutBuilder> gap(double gap);
};

// Both orientations are compiled once, in CLinearLayoutElement.cpp.
extern template class CLinearLayoutElement<ORIENTATION_HORIZONTAL>;
extern template class CLinearLayoutElement<ORIENTATION_VERTICAL>;
extern template class CLinearLayoutBuilder<ORIENTATION_HORIZONTAL>;
extern template class CLinearLayoutBuilder<ORIENTATION_VERTICAL>;

} // namespace Vazarovizid
