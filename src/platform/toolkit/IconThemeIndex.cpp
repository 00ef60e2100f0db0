// The index of the icon themes: which files exist for each icon name, with the sizes their
// folders are meant for, read once from each theme's index.theme and folders.
#include "platform/toolkit/CSystemIconProvider.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <tuple>
#include <unordered_set>

#include "platform/toolkit/IconThemeIndex.hpp"
#include "platform/util/CConstVarList.hpp"
#include "platform/util/ReadFile.hpp"
#include "platform/util/StringUtils.hpp"

namespace Vazarovizid {

namespace IconThemeIndex {

bool hasIconExtension(const std::string& file, std::string& stem, bool& vector) {
    for (const char* ext : {".png", ".svg", ".svgz"}) {
        const size_t n = std::strlen(ext);
        if (file.size() > n && file.compare(file.size() - n, n, ext) == 0) {
            stem = file.substr(0, file.size() - n);
            vector = ext[1] == 's';
            return true;
        }
    }
    return false; // XPM and the rest we cannot draw
}

} // namespace IconThemeIndex

using IconThemeIndex::hasIconExtension;

namespace {

// `list` split at `separator`, each piece trimmed, empty pieces dropped.
std::vector<std::string> splitList(const std::string& list, char separator) {
    std::vector<std::string> out;
    for (const std::string_view piece : Zudorozid::String::CConstVarList(list, 0, separator)) {
        std::string item = Zudorozid::String::trim(piece);
        if (!item.empty())
            out.push_back(std::move(item));
    }
    return out;
}

} // namespace

namespace IconThemeIndex {

namespace {
constexpr long MAX_DIMENSION = 1 << 16;
constexpr int MAX_SCALE = 64;
} // namespace

SIndexTheme parseIndexTheme(std::string text) {
    using SCandidate = CSystemIconProvider::SCandidate;
    SIndexTheme out;
    std::string section;
    std::map<std::string, SCandidate> protos;
    std::vector<std::string> listed;
    for (const std::string_view line : Zudorozid::String::CConstVarList(std::move(text), 0, '\n')) {
        const std::string t = Zudorozid::String::trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        if (t.front() == '[' && t.back() == ']') {
            section = t.substr(1, t.size() - 2);
            continue;
        }
        const size_t eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = Zudorozid::String::trim(t.substr(0, eq));
        const std::string value = Zudorozid::String::trim(t.substr(eq + 1));
        if (section == "Icon Theme") {
            if (key == "Directories" || key == "ScaledDirectories") {
                for (auto& d : splitList(value, ','))
                    listed.push_back(d);
            } else if (key == "Inherits")
                out.inherits = splitList(value, ',');
            continue;
        }
        auto& p = protos[section];
        // Sizes far past any screen's are clamped, so the lookup's arithmetic on them cannot
        // overflow.
        auto num = [&] {
            return int(std::clamp(std::strtol(value.c_str(), nullptr, 10), -MAX_DIMENSION, MAX_DIMENSION));
        };
        if (key == "Size")
            p.size = num();
        else if (key == "MinSize")
            p.minSize = num();
        else if (key == "MaxSize")
            p.maxSize = num();
        else if (key == "Scale")
            p.scale = std::clamp(num(), 1, MAX_SCALE);
        else if (key == "Threshold")
            p.threshold = num();
        else if (key == "Type")
            p.type = value == "Fixed"      ? SCandidate::FIXED
                     : value == "Scalable" ? SCandidate::SCALABLE
                                           : SCandidate::THRESHOLD;
    }
    for (const auto& name : listed) {
        auto it = protos.find(name);
        if (it == protos.end() || it->second.size <= 0 || name.find("..") != std::string::npos)
            continue;
        SCandidate p = it->second;
        if (p.minSize <= 0)
            p.minSize = p.size;
        if (p.maxSize <= 0)
            p.maxSize = p.size;
        out.dirs.emplace_back(name, p);
    }
    return out;
}

} // namespace IconThemeIndex

int CSystemIconProvider::SCandidate::distance(int pixels) const {
    const int s = std::max(1, scale);
    switch (type) {
        case FIXED: return std::abs(size * s - pixels);
        case SCALABLE:
            if (pixels < minSize * s)
                return minSize * s - pixels;
            if (pixels > maxSize * s)
                return pixels - maxSize * s;
            return 0;
        default: return std::abs(size * s - pixels) <= threshold * s ? 0 : std::abs(size * s - pixels);
    }
}

const CSystemIconProvider::SCandidate* CSystemIconProvider::best(const std::vector<SCandidate>& candidates,
                                                                 int pixels) {
    const SCandidate* chosen = nullptr;
    auto key = [pixels](const SCandidate& c) {
        // Theme order first; then a file meant for the size; then vectors (exact at any size);
        // then a larger raster (shrunk) before a smaller one (blown up).
        const int d = c.distance(pixels);
        const int s = c.size * std::max(1, c.scale);
        const int shrinkFirst = d == 0 ? 0 : (s >= pixels ? 0 : 1);
        return std::tuple(c.rank, d == 0 ? 0 : 1, c.vector && d != 0 ? 0 : 1, shrinkFirst, d, c.vector ? 1 : 0);
    };
    for (const auto& c : candidates) {
        if (!chosen || key(c) < key(*chosen))
            chosen = &c;
    }
    return chosen;
}

void CSystemIconProvider::buildIndex() {
    std::vector<std::string> visited;
    int rank = 0;
    for (const auto& theme : m_themes)
        indexTheme(theme, rank++ * 100, visited);
    // Pixmaps come after every theme.
    std::unique_lock lock(m_indexMutex);
    for (const auto& dir : m_pixmaps) {
        DIR* d = opendir(dir.c_str());
        if (!d)
            continue;
        while (dirent* e = readdir(d)) {
            std::string stem;
            bool vector = false;
            if (e->d_name[0] == '.' || !hasIconExtension(e->d_name, stem, vector))
                continue;
            SCandidate c;
            c.path = dir + "/" + e->d_name;
            c.rank = INT_MAX / 2;
            c.type = SCandidate::SCALABLE;
            c.minSize = 1;
            c.maxSize = 4096;
            c.size = 48;
            c.vector = vector;
            m_index[stem].push_back(std::move(c));
        }
        closedir(d);
    }
    m_indexReady = true;
    lock.unlock();
    m_indexCondition.notify_all();
}

void CSystemIconProvider::indexTheme(const std::string& theme, int rank, std::vector<std::string>& visited) {
    if (std::find(visited.begin(), visited.end(), theme) != visited.end())
        return;
    visited.push_back(theme);

    // The first index.theme found describes the theme's folders; every root may hold files.
    struct SDir {
        std::string name;
        SCandidate proto;
    };
    std::vector<SDir> dirs;
    std::vector<std::string> inherits;
    for (const auto& root : m_roots) {
        // Only a regular file: a FIFO in its place would hold the index, and every lookup, for good.
        auto text = Zudorozid::OS::readRegularFile(root + "/" + theme + "/index.theme");
        if (!text)
            continue;
        auto parsed = IconThemeIndex::parseIndexTheme(std::move(*text));
        for (auto& [name, proto] : parsed.dirs)
            dirs.push_back({std::move(name), proto});
        inherits = std::move(parsed.inherits);
        break;
    }

    // Walk the folders that exist instead of opening every listed one: themes list hundreds of
    // folders, most of them empty, and most roots hold no copy of the theme at all.
    std::unordered_map<std::string, const SCandidate*> listed;
    std::unordered_set<std::string> prefixes;
    for (const auto& dir : dirs) {
        listed.emplace(dir.name, &dir.proto);
        for (size_t slash = dir.name.find('/'); slash != std::string::npos; slash = dir.name.find('/', slash + 1))
            prefixes.insert(dir.name.substr(0, slash));
    }
    std::unique_lock lock(m_indexMutex);
    std::function<void(const std::string&, const std::string&, int)> walk = [&](const std::string& base,
                                                                                const std::string& rel, int depth) {
        DIR* d = opendir((base + "/" + rel).c_str());
        if (!d)
            return;
        const auto here = rel.empty() ? listed.end() : listed.find(rel);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::string stem;
            bool vector = false;
            const bool maybeDir = e->d_type == DT_DIR || e->d_type == DT_UNKNOWN || e->d_type == DT_LNK;
            if (here != listed.end() && e->d_type != DT_DIR && hasIconExtension(e->d_name, stem, vector)) {
                SCandidate c = *here->second;
                c.path = base + "/" + rel + "/" + e->d_name;
                c.rank = rank;
                c.vector = vector;
                m_index[std::move(stem)].push_back(std::move(c));
            } else if (maybeDir && depth < 4) {
                const std::string sub = rel.empty() ? std::string(e->d_name) : rel + "/" + e->d_name;
                if (listed.contains(sub) || prefixes.contains(sub))
                    walk(base, sub, depth + 1);
            }
        }
        closedir(d);
    };
    for (const auto& root : m_roots)
        walk(root + "/" + theme, "", 0);
    lock.unlock();
    // A theme's parents come right after it; hicolor, the common fallback, stays last.
    int sub = 1;
    for (const auto& parent : inherits) {
        if (parent != "hicolor")
            indexTheme(parent, rank + sub++, visited);
    }
}

} // namespace Vazarovizid
