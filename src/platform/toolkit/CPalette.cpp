/*
 * Supplies the default colours and holds the one process-wide current palette, which a mutex
 * guards.
 */
#include "platform/toolkit/CPalette.hpp"

#include <mutex>

namespace Vazarovizid {

using Zudorozid::Memory::CSharedPointer;

namespace {
std::mutex g_currentMutex;
CSharedPointer<CPalette> g_current;
} // namespace

CSharedPointer<CPalette> CPalette::makeDefault() {
    auto p = Zudorozid::Memory::makeShared<CPalette>();
    // The one entry with an alpha below FF: 0xF2 is 242 of 255, so the background is slightly
    // see-through.
    p->m_colors[COLOR_BACKGROUND] = CZelkColor::fromARGB(0xF21E2127);
    p->m_colors[COLOR_BASE] = CZelkColor::fromARGB(0xFF16181D);
    p->m_colors[COLOR_TEXT] = CZelkColor::fromARGB(0xFFE6E8EE);
    p->m_colors[COLOR_TEXT_DIM] = CZelkColor::fromARGB(0xFF8B909C);
    p->m_colors[COLOR_ALTERNATE_BASE] = CZelkColor::fromARGB(0xFF2A2E36);
    p->m_colors[COLOR_BRIGHT_TEXT] = CZelkColor::fromARGB(0xFFFFFFFF);
    p->m_colors[COLOR_ACCENT] = CZelkColor::fromARGB(0xFF7AA2F7);
    p->m_colors[COLOR_SELECTION] = CZelkColor::fromARGB(0xFF3D59A1);
    return p;
}

CSharedPointer<CPalette> CPalette::current() {
    std::lock_guard lock(g_currentMutex);
    // Created on first use under the lock, so callers racing here get the same palette.
    if (!g_current)
        g_current = makeDefault();
    return g_current;
}

void CPalette::setCurrent(CSharedPointer<CPalette> palette) {
    std::lock_guard lock(g_currentMutex);
    // Storing null makes the next current() build the default again.
    g_current = std::move(palette);
}

} // namespace Vazarovizid
