#include "platform/toolkit/CIconDescription.hpp"

namespace Vazarovizid {

using namespace IconImage;

CIconDescription::CIconDescription(std::string name, std::vector<CSystemIconProvider::SCandidate> candidates,
                                   int sizeHint)
    : m_name(std::move(name)), m_candidates(std::move(candidates)) {
    // Found means: a file that exists, is small enough and looks like something we draw.
    if (const auto* c = CSystemIconProvider::best(m_candidates, sizeHint)) {
        m_path = c->path;
        if (readIconFile(c->path, m_bytes))
            m_format = sniff(m_bytes);
    }
    if (m_format == eFormat::NONE)
        m_bytes.clear();
}

CIconDescription::~CIconDescription() {
    for (auto& [_, s] : m_surfaces) {
        if (s)
            cairo_surface_destroy(s);
    }
}

cairo_surface_t* CIconDescription::surface(int pixels) {
    if (!found() || pixels <= 0 || pixels > 1024)
        return nullptr;
    if (auto it = m_surfaces.find(pixels); it != m_surfaces.end())
        return it->second;
    // Another file of the same icon may suit this size better (a larger PNG on a HiDPI output).
    const std::string* bytes = &m_bytes;
    eFormat format = m_format;
    std::string other;
    if (const auto* c = CSystemIconProvider::best(m_candidates, pixels);
        c && c->path != m_path && readIconFile(c->path, other)) {
        if (const eFormat f = sniff(other); f != eFormat::NONE) {
            bytes = &other;
            format = f;
        }
    }
    cairo_surface_t* s = rasterize(*bytes, format, pixels);
    if (!s && bytes != &m_bytes)
        s = rasterize(m_bytes, m_format, pixels);
    m_surfaces[pixels] = s;
    return s;
}

} // namespace Vazarovizid
