#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/toolkit/ISystemIconDescription.hpp"

namespace Vazarovizid {

// Icon lookup over the installed icon themes: the user's theme (gtk-icon-theme-name in
// gtk-3.0/settings.ini) and what it inherits, then Adwaita, then hicolor, then the pixmaps
// folder. A name index of the theme folders is built once, on a helper thread started at
// construction, so no lookup probes the disk for every candidate file.
class CSystemIconProvider : public ISystemIconProvider {
public:
    // One file that can show an icon, with the sizes its folder is meant for.
    struct SCandidate {
        std::string path;
        int rank = 0; // theme order: lower comes first
        int size = 0; // nominal size, logical units
        int minSize = 0, maxSize = 0;
        int scale = 1;
        int threshold = 2;
        enum eType : uint8_t { FIXED, SCALABLE, THRESHOLD } type = THRESHOLD;
        bool vector = false; // SVG or SVGZ

        // How far the file is from being drawn at `pixels` (0: meant for that size).
        int distance(int pixels) const;
    };

    // `roots`: the icon base folders in order (empty: the usual XDG ones); `pixmaps`: the
    // pixmaps folders. Tests pass their own.
    explicit CSystemIconProvider(std::vector<std::string> roots = {}, std::vector<std::string> pixmaps = {},
                                 std::vector<std::string> themes = {});
    ~CSystemIconProvider() override;

    Zudorozid::Memory::CSharedPointer<ISystemIconDescription> lookupIcon(const std::string& name,
                                                                         int sizeHint = 24) override;

    // Forgets the descriptions looked up so far (the index stays).
    void clearCache() { m_cache.clear(); }
    // Blocks until the index is built; returns the number of names in it.
    size_t waitForIndex();

    // Picks the best file of `candidates` (all of one name) for `pixels`.
    static const SCandidate* best(const std::vector<SCandidate>& candidates, int pixels);

private:
    void buildIndex();
    void indexTheme(const std::string& theme, int rank, std::vector<std::string>& visited);

    std::vector<std::string> m_roots;
    std::vector<std::string> m_pixmaps;
    std::vector<std::string> m_themes;

    std::thread m_indexThread;
    std::mutex m_indexMutex;
    std::condition_variable m_indexCondition;
    bool m_indexReady = false;
    std::unordered_map<std::string, std::vector<SCandidate>> m_index;

    std::map<std::pair<std::string, int>, Zudorozid::Memory::CSharedPointer<ISystemIconDescription>> m_cache;
};

} // namespace Vazarovizid
