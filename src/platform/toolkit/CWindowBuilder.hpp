#pragma once

#include <string>

#include "platform/toolkit/CBuilder.hpp"
#include "platform/toolkit/IWindow.hpp"

namespace Vazarovizid {

class IBackend;

// Settings of a layer-shell window. The numbers of anchor, exclusiveZone, layer and
// kbInteractive are the layer-shell protocol's: anchor bits top 1, bottom 2, left 4, right 8;
// layers background 0, bottom 1, top 2, overlay 3; keyboard interactivity none 0,
// exclusive 1, on demand 2.
class CWindowBuilder : public CBuilder<CWindowBuilder> {
public:
    // The backend to make the window on; by default the most recently created one.
    Zudorozid::Memory::CSharedPointer<CWindowBuilder> backend(Zudorozid::Memory::CSharedPointer<IBackend> backend);
    Zudorozid::Memory::CSharedPointer<CWindowBuilder> appClass(std::string appClass);
    Zudorozid::Memory::CSharedPointer<CWindowBuilder> type(eWindowType type);
    Zudorozid::Memory::CSharedPointer<CWindowBuilder> preferredSize(const Zudorozid::Math::Vector2D& size);
    Zudorozid::Memory::CSharedPointer<CWindowBuilder> anchor(uint32_t anchor);
    Zudorozid::Memory::CSharedPointer<CWindowBuilder> exclusiveZone(int32_t zone);
    Zudorozid::Memory::CSharedPointer<CWindowBuilder> layer(uint32_t layer);
    Zudorozid::Memory::CSharedPointer<CWindowBuilder> kbInteractive(uint32_t mode);
    // Null (with an ERR line) when there is no backend.
    Zudorozid::Memory::CSharedPointer<IWindow> commence();

    struct SData {
        std::string appClass;
        eWindowType type = WINDOW_TYPE_LAYER;
        Zudorozid::Math::Vector2D preferredSize = {400, 260};
        uint32_t anchor = 0;
        int32_t exclusiveZone = 0;
        uint32_t layer = 3;
        uint32_t kbInteractive = 1;
    };

public: // toolkit-internal
    SData m_data;
    Zudorozid::Memory::CWeakPointer<IBackend> m_backend;
};

} // namespace Vazarovizid
