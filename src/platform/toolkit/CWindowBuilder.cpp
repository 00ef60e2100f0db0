/*
 * Collects a window's settings through chained setters and hands them to a backend in commence.
 * Numbers with a fixed set of values are brought into range as they are stored, while
 * exclusiveZone, appClass and type go through unchanged. The setters can be called in any order,
 * and a repeated call replaces the earlier value.
 */
#include "platform/toolkit/CWindowBuilder.hpp"

#include "platform/toolkit/IBackend.hpp"
#include "platform/toolkit/ToolkitLog.hpp"

namespace Vazarovizid {

using Zudorozid::Math::Vector2D;
using Zudorozid::Memory::CSharedPointer;

CSharedPointer<CWindowBuilder> CWindowBuilder::backend(CSharedPointer<IBackend> backend) {
    m_backend = backend;
    return self();
}
CSharedPointer<CWindowBuilder> CWindowBuilder::appClass(std::string appClass) {
    m_data.appClass = std::move(appClass);
    return self();
}
CSharedPointer<CWindowBuilder> CWindowBuilder::type(eWindowType type) {
    m_data.type = type;
    return self();
}
CSharedPointer<CWindowBuilder> CWindowBuilder::preferredSize(const Vector2D& size) {
    // A window needs some area to draw into.
    m_data.preferredSize = {size.x >= 1 ? size.x : 1, size.y >= 1 ? size.y : 1};
    return self();
}
CSharedPointer<CWindowBuilder> CWindowBuilder::anchor(uint32_t anchor) {
    // Keeps the four edge bits and drops the rest: 21 becomes 5, top and left.
    m_data.anchor = anchor & 15;
    return self();
}
CSharedPointer<CWindowBuilder> CWindowBuilder::exclusiveZone(int32_t zone) {
    m_data.exclusiveZone = zone;
    return self();
}
CSharedPointer<CWindowBuilder> CWindowBuilder::layer(uint32_t layer) {
    m_data.layer = layer > 3 ? 3 : layer;
    return self();
}
CSharedPointer<CWindowBuilder> CWindowBuilder::kbInteractive(uint32_t mode) {
    // An unknown mode becomes exclusive, not the nearest value as layer does.
    m_data.kbInteractive = mode > 2 ? 1 : mode;
    return self();
}
CSharedPointer<IWindow> CWindowBuilder::commence() {
    // The backend is held weakly, so one destroyed before this call counts as not set.
    auto backend = m_backend.lock();
    if (!backend)
        backend = IBackend::current();
    if (!backend) {
        toolkitLog(TOOLKIT_ERR, "toolkit: cannot make a window without a backend");
        return nullptr;
    }
    if (m_data.type != WINDOW_TYPE_LAYER)
        toolkitLog(TOOLKIT_WARN, "toolkit: only layer-shell windows are offered, making one");
    return backend->makeWindow(m_data);
}

} // namespace Vazarovizid
