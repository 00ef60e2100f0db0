/*
 * Declares an icon element and its chained builder, which share one SData: the builder collects
 * it, the element paints from it, and rebuild() leads back to a builder.
 */
#pragma once

#include "platform/toolkit/CElementBuilder.hpp"
#include "platform/toolkit/IElement.hpp"
#include "platform/toolkit/ISystemIconDescription.hpp"

namespace Vazarovizid {

// Declared early because rebuild() names the builder, whose base in turn needs the complete
// element for its SData.
class CImageBuilder;

// Draws an icon scaled to fit its box, keeping the aspect ratio, centred.
class CImageElement : public IElement {
public:
    struct SData {
        // May be null or not found; the element then paints nothing but keeps its requested size.
        Zudorozid::Memory::CSharedPointer<ISystemIconDescription> icon;
        CDynamicSize size{CDynamicSize::SIZING_ABSOLUTE, CDynamicSize::SIZING_ABSOLUTE, {16, 16}};
    };

    explicit CImageElement(const SData& data);
    Zudorozid::Memory::CSharedPointer<CImageBuilder> rebuild();
    void applyData(const SData& data);
    const SData& data() const { return m_data; }

    void paint(SPaintContext& ctx) override;

private:
    SData m_data;
};

class CImageBuilder : public CElementBuilder<CImageBuilder, CImageElement> {
public:
    Zudorozid::Memory::CSharedPointer<CImageBuilder>
    icon(Zudorozid::Memory::CSharedPointer<ISystemIconDescription> icon);
    Zudorozid::Memory::CSharedPointer<CImageBuilder> size(const CDynamicSize& size);
};

} // namespace Vazarovizid
