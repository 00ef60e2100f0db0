#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/toolkit/CSystemIconProvider.hpp"
#include "platform/toolkit/IconImage.hpp"

namespace Vazarovizid {

// One looked-up icon: the file chosen for the size hint, read at construction, and the
// surfaces drawn from it so far, one per pixel size.
class CIconDescription : public ISystemIconDescription {
public:
    CIconDescription(std::string name, std::vector<CSystemIconProvider::SCandidate> candidates, int sizeHint);
    ~CIconDescription() override;

    CIconDescription(const CIconDescription&) = delete;
    CIconDescription& operator=(const CIconDescription&) = delete;

    bool found() const override { return m_format != IconImage::eFormat::NONE; }
    const std::string& name() const override { return m_name; }
    const std::string& path() const override { return m_path; }

    cairo_surface_t* surface(int pixels) override;

private:
    std::string m_name, m_path;
    std::vector<CSystemIconProvider::SCandidate> m_candidates;
    std::string m_bytes;
    IconImage::eFormat m_format = IconImage::eFormat::NONE;
    std::map<int, cairo_surface_t*> m_surfaces;
};

} // namespace Vazarovizid
