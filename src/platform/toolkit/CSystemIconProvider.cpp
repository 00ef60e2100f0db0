#include "platform/toolkit/CSystemIconProvider.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <librsvg/rsvg.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "core/Log.hpp"
#include "platform/util/StringUtils.hpp"

namespace Vazarovizid {

using Zudorozid::Memory::CSharedPointer;

namespace {

constexpr size_t MAX_ICON_BYTES = 8 * 1024 * 1024; // larger files are not icons
constexpr size_t MAX_CACHE = 4096;                 // descriptions kept; the cache starts over beyond

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = getenv(name);
    return v && *v ? v : fallback;
}

std::vector<std::string> splitList(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(sep, start);
        if (end == std::string::npos)
            end = s.size();
        std::string item = Zudorozid::String::trim(std::string_view(s).substr(start, end - start));
        if (!item.empty())
            out.push_back(item);
        start = end + 1;
    }
    return out;
}

// Reads a whole small file without blocking on odd files (FIFOs, devices): only regular
// files up to the size limit.
bool readIconFile(const std::string& path, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > MAX_ICON_BYTES ||
        st.st_size == 0) {
        close(fd);
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    out.resize(got);
    return got > 0;
}

enum class eFormat { NONE, PNG, SVG };

constexpr uint32_t MAX_PNG_SIDE = 4096; // a small file can claim a huge image; decoding it would take gigabytes

uint32_t bigEndian32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

eFormat sniff(const std::string& bytes) {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        // The header chunk comes first: width and height at bytes 16 and 20.
        if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
            return eFormat::NONE;
        const uint32_t w = bigEndian32(bytes, 16), h = bigEndian32(bytes, 20);
        return w > 0 && h > 0 && w <= MAX_PNG_SIDE && h <= MAX_PNG_SIDE ? eFormat::PNG : eFormat::NONE;
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
        static_cast<unsigned char>(bytes[1]) == 0x8b)
        return eFormat::SVG; // gzip: an SVGZ
    const std::string_view head = std::string_view(bytes).substr(0, 4096);
    if (head.find("<svg") != std::string_view::npos)
        return eFormat::SVG;
    return eFormat::NONE;
}

struct SPngReader {
    const std::string* bytes;
    size_t pos;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<SPngReader*>(closure);
    if (r->pos + length > r->bytes->size())
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes->data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// `bytes` drawn into a new pixels × pixels surface, aspect kept and centred; null on failure.
cairo_surface_t* rasterize(const std::string& bytes, eFormat format, int pixels) {
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    cairo_t* cr = cairo_create(out);
    bool ok = false;
    if (format == eFormat::PNG) {
        SPngReader reader{&bytes, 0};
        cairo_surface_t* png = cairo_image_surface_create_from_png_stream(readPng, &reader);
        if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
            const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
            if (w > 0 && h > 0) {
                const double f = std::min(static_cast<double>(pixels) / w, static_cast<double>(pixels) / h);
                cairo_translate(cr, (pixels - w * f) / 2.0, (pixels - h * f) / 2.0);
                cairo_scale(cr, f, f);
                cairo_set_source_surface(cr, png, 0, 0);
                cairo_pattern_set_filter(cairo_get_source(cr), f < 1 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
                cairo_paint(cr);
                ok = true;
            }
        }
        cairo_surface_destroy(png);
    } else if (format == eFormat::SVG) {
        // The helper thread warms the SVG code up while the loop may already draw icons; one
        // drawer at a time keeps the library's first-use set-up out of any race.
        static std::mutex svgMutex;
        std::lock_guard lock(svgMutex);
        GError* error = nullptr;
        RsvgHandle* handle =
            rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error);
        if (handle) {
            RsvgRectangle viewport{0, 0, static_cast<double>(pixels), static_cast<double>(pixels)};
            ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
            g_object_unref(handle);
        }
        if (error) {
            Log::log(Log::TRACE, "icons: cannot draw an SVG: {}", error->message);
            g_error_free(error);
        }
    }
    cairo_destroy(cr);
    if (!ok) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    cairo_surface_flush(out);
    return out;
}

class CIconDescription : public ISystemIconDescription {
public:
    CIconDescription(std::string name, std::vector<CSystemIconProvider::SCandidate> candidates, int sizeHint)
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

    ~CIconDescription() override {
        for (auto& [_, s] : m_surfaces) {
            if (s)
                cairo_surface_destroy(s);
        }
    }

    bool found() const override { return m_format != eFormat::NONE; }
    const std::string& name() const override { return m_name; }
    const std::string& path() const override { return m_path; }

    cairo_surface_t* surface(int pixels) override {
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

private:
    std::string m_name, m_path;
    std::vector<CSystemIconProvider::SCandidate> m_candidates;
    std::string m_bytes;
    eFormat m_format = eFormat::NONE;
    std::map<int, cairo_surface_t*> m_surfaces;
};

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

} // namespace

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

CSystemIconProvider::CSystemIconProvider(std::vector<std::string> roots, std::vector<std::string> pixmaps,
                                         std::vector<std::string> themes)
    : m_roots(std::move(roots)), m_pixmaps(std::move(pixmaps)), m_themes(std::move(themes)) {
    const std::string home = envOr("HOME", "");
    if (m_roots.empty()) {
        m_roots.push_back(envOr("XDG_DATA_HOME", home + "/.local/share") + "/icons");
        if (!home.empty())
            m_roots.push_back(home + "/.icons");
        for (const auto& d : splitList(envOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
            m_roots.push_back(d + "/icons");
    }
    if (m_pixmaps.empty())
        m_pixmaps.push_back("/usr/share/pixmaps");
    if (m_themes.empty()) {
        // The theme people pick in their desktop settings, when there is one.
        std::ifstream settings(envOr("XDG_CONFIG_HOME", home + "/.config") + "/gtk-3.0/settings.ini");
        std::string line;
        while (std::getline(settings, line)) {
            const std::string t = Zudorozid::String::trim(line);
            if (t.rfind("gtk-icon-theme-name", 0) == 0 && t.find('=') != std::string::npos) {
                const std::string name = Zudorozid::String::trim(t.substr(t.find('=') + 1));
                if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..")
                    m_themes.push_back(name);
            }
        }
        m_themes.push_back("Adwaita");
        m_themes.push_back("hicolor");
    }
    m_index.reserve(8192);
    m_indexThread = std::thread([this] {
        buildIndex();
        // Loading the SVG code costs the daemon about 6 MiB for good; without a single SVG in
        // the themes that is paid only when an icon named by its path turns out to be one.
        bool anyVector = false;
        {
            std::lock_guard lock(m_indexMutex);
            for (const auto& [_, candidates] : m_index)
                anyVector = anyVector || std::any_of(candidates.begin(), candidates.end(),
                                                     [](const SCandidate& c) { return c.vector; });
        }
        if (anyVector)
            warmVectorDrawing();
    });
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

void CSystemIconProvider::warmVectorDrawing() {
    // The first SVG drawn loads the SVG machinery; do that here, off the loop thread.
    const std::string tiny =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)";
    if (cairo_surface_t* s = rasterize(tiny, eFormat::SVG, 4))
        cairo_surface_destroy(s);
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
        std::ifstream in(root + "/" + theme + "/index.theme");
        if (!in)
            continue;
        std::string line, section;
        std::map<std::string, SCandidate> protos;
        std::vector<std::string> listed;
        while (std::getline(in, line)) {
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
                    inherits = splitList(value, ',');
                continue;
            }
            auto& p = protos[section];
            auto num = [&] { return std::atoi(value.c_str()); };
            if (key == "Size")
                p.size = num();
            else if (key == "MinSize")
                p.minSize = num();
            else if (key == "MaxSize")
                p.maxSize = num();
            else if (key == "Scale")
                p.scale = std::max(1, num());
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
            dirs.push_back({name, p});
        }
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
