#include "platform/toolkit/CSystemIconProvider.hpp"

#include <algorithm>

#include "platform/toolkit/CIconDescription.hpp"
#include "platform/toolkit/IconImage.hpp"
#include "platform/toolkit/IconThemeIndex.hpp"
#include "platform/util/CConstVarList.hpp"
#include "platform/util/ReadFile.hpp"
#include "platform/util/StringUtils.hpp"
#include "platform/util/Xdg.hpp"

namespace Vazarovizid {

using IconThemeIndex::hasIconExtension;
using Zudorozid::Memory::CSharedPointer;

namespace {

constexpr size_t MAX_CACHE = 4096; // descriptions kept; the cache starts over beyond

// The icon themes named in the desktop settings (gtk-3.0/settings.ini), in file order.
std::vector<std::string> settingsThemes() {
    const auto configHome = Zudorozid::Xdg::configHome();
    if (!configHome)
        return {};
    auto text = Zudorozid::OS::readRegularFile(*configHome + "/gtk-3.0/settings.ini");
    if (!text)
        return {};
    std::vector<std::string> themes;
    for (const std::string_view line : Zudorozid::String::CConstVarList(std::move(*text), 0, '\n')) {
        const std::string t = Zudorozid::String::trim(line);
        if (t.rfind("gtk-icon-theme-name", 0) == 0 && t.find('=') != std::string::npos) {
            std::string name = Zudorozid::String::trim(t.substr(t.find('=') + 1));
            if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..")
                themes.push_back(std::move(name));
        }
    }
    return themes;
}

} // namespace

CSystemIconProvider::CSystemIconProvider(std::vector<std::string> roots, std::vector<std::string> pixmaps,
                                         std::vector<std::string> themes)
    : m_roots(std::move(roots)), m_pixmaps(std::move(pixmaps)), m_themes(std::move(themes)) {
    if (m_roots.empty()) {
        if (const auto dataHome = Zudorozid::Xdg::dataHome())
            m_roots.push_back(*dataHome + "/icons");
        if (const auto home = Zudorozid::Xdg::home())
            m_roots.push_back(*home + "/.icons");
        for (const auto& d : Zudorozid::Xdg::dataDirs())
            m_roots.push_back(d + "/icons");
    }
    if (m_pixmaps.empty())
        m_pixmaps.push_back("/usr/share/pixmaps");
    if (m_themes.empty()) {
        // The theme people pick in their desktop settings, when there is one.
        m_themes = settingsThemes();
        m_themes.push_back("Adwaita");
        m_themes.push_back("hicolor");
    }
    m_index.reserve(8192);
    // Only the index is built ahead. The SVG code loads with the first SVG icon drawn (about
    // 1.5 ms once): loading it ahead would keep some 6 MiB resident in a daemon that may never
    // draw one.
    m_indexThread = std::thread([this] { buildIndex(); });
}

CSystemIconProvider::~CSystemIconProvider() {
    if (m_indexThread.joinable())
        m_indexThread.join();
}

size_t CSystemIconProvider::waitForIndex() {
    std::unique_lock lock(m_indexMutex);
    m_indexCondition.wait(lock, [this] { return m_indexReady; });
    return m_index.size();
}

CSharedPointer<ISystemIconDescription> CSystemIconProvider::lookupIcon(const std::string& name, int sizeHint) {
    sizeHint = std::clamp(sizeHint, 1, 1024);
    const auto key = std::make_pair(name, sizeHint);
    if (auto it = m_cache.find(key); it != m_cache.end())
        return it->second;
    if (m_cache.size() >= MAX_CACHE)
        m_cache.clear();

    std::vector<SCandidate> candidates;
    if (!name.empty() && name[0] == '/') {
        SCandidate c;
        c.path = name;
        c.type = SCandidate::SCALABLE;
        c.minSize = 1;
        c.maxSize = 4096;
        c.size = sizeHint;
        candidates.push_back(std::move(c));
    } else if (!name.empty() && name.find('/') == std::string::npos) {
        waitForIndex();
        std::lock_guard lock(m_indexMutex);
        auto it = m_index.find(name);
        if (it == m_index.end()) {
            // Desktop files sometimes name the file ("foo.png") instead of the icon.
            std::string stem;
            bool vector = false;
            if (hasIconExtension(name, stem, vector))
                it = m_index.find(stem);
        }
        if (it != m_index.end())
            candidates = it->second;
    }
    auto description = Zudorozid::Memory::makeShared<CIconDescription>(name, std::move(candidates), sizeHint);
    m_cache.emplace(key, description);
    return description;
}

} // namespace Vazarovizid
