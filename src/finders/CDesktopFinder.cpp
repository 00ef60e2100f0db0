#include "finders/CDesktopFinder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/CSimpleConfigValue.hpp"
#include "core/Log.hpp"
#include "finders/CDesktopEntry.hpp"
#include "platform/util/CConstVarList.hpp"
#include "platform/util/CVarList2.hpp"
#include "platform/util/StringUtils.hpp"
#include "query/CEntryCache.hpp"
#include "query/FuzzyMatcher.hpp"

namespace fs = std::filesystem;
using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::makeShared;

namespace {

constexpr size_t MAX_RESULTS = 50;

// Walked directories: content changes, renames in and out, and the directory itself going.
constexpr uint32_t DIR_WATCH_MASK =
    IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
// Directories holding a link on the way to an application directory: the link replaced,
// renamed or changed, or the directory itself going. IN_DONT_FOLLOW: never watch through a link.
constexpr uint32_t LINK_WATCH_MASK =
    IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;
// On a link watch these matter whatever name they carry.
constexpr uint32_t LINK_WATCH_GONE = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

// Guards against link cycles on the way to an application directory.
constexpr int MAX_LINK_HOPS = 40;

constexpr size_t EVENT_HEADER_SIZE = 16;
constexpr size_t EVENT_BUFFER_SIZE = 16384;

static_assert(DIR_WATCH_MASK == 0xFCA);
static_assert(LINK_WATCH_MASK == 0x2000FC4);
static_assert(LINK_WATCH_GONE == 0x8C00);
static_assert(sizeof(inotify_event) == EVENT_HEADER_SIZE);

bool envIsSet(const char* name) {
    return getenv(name) != nullptr;
}

std::string joinPath(std::string_view base, std::string_view rest) {
    return (fs::path(base) / fs::path(rest)).string();
}

constexpr std::string_view DESKTOP_SUFFIX = ".desktop";

// Reads a whole regular file, opened relative to its directory. Non-blocking open, so a file
// swapped for a FIFO after the listing cannot stall the walk; anything else is refused.
bool readDesktopFile(int dirFd, const char* name, std::string& out) {
    const int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    // One read normally does it; the file may still grow or shrink meanwhile.
    size_t want = static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 1;
    while (true) {
        const size_t at = out.size();
        out.resize(at + want);
        const ssize_t n = read(fd, out.data() + at, want);
        if (n < 0 && errno == EINTR) {
            out.resize(at);
            continue;
        }
        out.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n <= 0 || static_cast<size_t>(n) < want)
            break;
        want = 4096;
    }
    close(fd);
    return true;
}

bool pollReadable(int fd) {
    if (fd < 0)
        return false;
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

} // namespace

struct CDesktopFinder::SWalkState {
    std::unordered_set<std::string> visited;
    std::unordered_set<std::string> seenIds;
    std::vector<CSharedPointer<CDesktopEntry>> entries;
    // Per entry: its file lies under /home, so it replaces every earlier entry of its stem.
    std::vector<bool> replacesStem;
    std::vector<std::string> walkedDirs;
    // This round's watches so far (descriptor -> mask) and those of walked directories.
    std::unordered_map<int, uint32_t> addedWatches;
    std::unordered_set<int> dirWatches;
};

CDesktopFinder::CDesktopFinder()
    // Close-on-exec so no child ever holds it; non-blocking so a spurious wake-up can never
    // stall the loop in read().
    : m_inotifyFd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), m_entries(makeShared<const CEntryList>()) {
    m_usageCache = makeShared<CEntryCache>("desktop");
    m_desktopDirs = buildDesktopDirs();
}

CDesktopFinder::~CDesktopFinder() = default;

std::vector<std::string> CDesktopFinder::buildDesktopDirs() {
    std::vector<std::string> dirs;

    if (envIsSet("XDG_DATA_HOME"))
        dirs.push_back(joinPath(getenv("XDG_DATA_HOME"), "applications"));
    else if (envIsSet("HOME"))
        dirs.push_back(joinPath(getenv("HOME"), ".local/share/applications"));
    else
        dirs.emplace_back();

    if (envIsSet("XDG_DATA_DIRS")) {
        const Zudorozid::String::CConstVarList parts(getenv("XDG_DATA_DIRS"), 0, ':', false);
        for (const auto part : parts)
            dirs.push_back(joinPath(part, "applications"));
    } else {
        dirs.emplace_back("/usr/local/share/applications");
        dirs.emplace_back("/usr/share/applications");
    }

    return dirs;
}

void CDesktopFinder::init() {
    recache();
}

int CDesktopFinder::inotifyFd() const {
    return m_inotifyFd.get();
}

CSharedPointer<const CDesktopFinder::CEntryList> CDesktopFinder::entries() const {
    std::lock_guard lock(m_entriesMutex);
    return m_entries;
}

void CDesktopFinder::recache() {
    SWalkState state;
    // The last run's sizes are the best guess for this one; growing the tables costs more.
    state.seenIds.reserve(m_lastIdCount);
    state.entries.reserve(m_lastIdCount);
    state.replacesStem.reserve(m_lastIdCount);
    for (const auto& dir : m_desktopDirs)
        walkDirectory(state, dir, {});

    // An entry survives unless a later one of the same stem came from under /home. Going
    // backwards, only the (few) stems of such files need to be remembered.
    const size_t count = state.entries.size();
    std::vector<bool> keep(count);
    std::unordered_set<std::string_view> laterHomeStems;
    for (size_t i = count; i-- > 0;) {
        const std::string_view stem = state.entries[i]->stem();
        keep[i] = !laterHomeStems.contains(stem);
        if (state.replacesStem[i])
            laterHomeStems.insert(stem);
    }

    auto list = makeShared<CEntryList>();
    list->reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (keep[i])
            list->push_back(std::move(state.entries[i]));
    }
    m_walkedDirs = std::move(state.walkedDirs);
    m_lastIdCount = state.seenIds.size();
    updateWatches(std::move(state.addedWatches), std::move(state.dirWatches));

    if (m_recacheHook)
        m_recacheHook();

    CSharedPointer<const CEntryList> published = std::move(list);
    {
        std::lock_guard lock(m_entriesMutex);
        std::swap(m_entries, published);
    }
    // The previous list (and entries no result refers to) is released here, outside the lock.
}

void CDesktopFinder::walkDirectory(SWalkState& state, const std::string& dir, const std::string& relativeDir) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(dir, ec);
    if (ec || !state.visited.insert(canonical.native()).second) {
        Log::log(Log::TRACE, "desktop: skipping {}, does not exist / already visited", dir);
        return;
    }

    // Watched before its listing is read: a change after this point is reported, one before
    // it is in the listing, so nothing falls between the walk and the watch.
    if (const int wd = addWatch(dir, DIR_WATCH_MASK, state.addedWatches); wd >= 0)
        state.dirWatches.insert(wd);

    DIR* listing = opendir(dir.c_str());
    if (!listing)
        return;
    const int dirFd = dirfd(listing);
    const std::string prefix = dir.ends_with('/') ? dir : dir + "/";

    // A listing that fails half-way (the directory removed under us) ends this directory
    // quietly; what was read so far stays.
    while (const dirent* item = readdir(listing)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..")
            continue;

        // The listing's type spares a status call except for links, which are followed.
        unsigned char type = item->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(dirFd, item->d_name, &st, 0) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }

        std::string path = prefix;
        path += name;
        if (type == DT_DIR) {
            std::string relative = relativeDir;
            relative += name;
            relative += '/';
            walkDirectory(state, path, relative);
            continue;
        }
        if (type != DT_REG)
            continue;

        // The extension of the file name; a name that is only ".desktop" has none.
        if (name.size() <= DESKTOP_SUFFIX.size() || !name.ends_with(DESKTOP_SUFFIX)) {
            Log::log(Log::TRACE, "desktop: skipping non-desktop file at {}", path);
            continue;
        }

        std::string id = desktopFileId(relativeDir + std::string(name));
        if (state.seenIds.contains(id)) {
            Log::log(Log::TRACE, "desktop: skipping entry at {}, already cached desktopFileId {}", path, id);
            continue;
        }
        state.seenIds.insert(std::move(id));
        cacheEntry(state, dirFd, item->d_name, path);
    }
    closedir(listing);

    state.walkedDirs.push_back(dir);
}

void CDesktopFinder::cacheEntry(SWalkState& state, int dirFd, const char* fileName, const std::string& path) {
    Log::log(Log::TRACE, "desktop: caching entry at {}", path);

    std::string raw;
    if (!readDesktopFile(dirFd, fileName, raw))
        return;
    const std::string_view text = Zudorozid::String::trimView(raw);

    std::string name = findValue(text, "Name");
    std::string genericName = findValue(text, "GenericName");
    std::string icon = findValue(text, "Icon");
    std::string exec = findValue(text, "Exec");
    const bool noDisplay = findValue(text, "NoDisplay") == "true";
    const bool terminal = findValue(text, "Terminal") == "true";

    if (exec.empty() || noDisplay || name.empty()) {
        Log::log(Log::TRACE, "desktop: skipping entry, empty name / exec / NoDisplay");
        return;
    }

    const std::string_view file = fileName;
    std::string stem(file.substr(0, file.size() - DESKTOP_SUFFIX.size()));

    std::vector<std::string> search{name, std::move(genericName)};
    if (const std::string keywords = findValue(text, "Keywords"); !keywords.empty()) {
        const Zudorozid::String::CVarList2 parts(keywords, 0, ';', true, true);
        for (const auto& part : parts)
            search.push_back(part);
    }

    const uint32_t useCount = m_usageCache ? m_usageCache->getCount(name) : 0;
    auto entry = makeShared<CDesktopEntry>(std::move(name), std::move(exec), std::move(icon), std::move(stem),
                                           makeFuzzables(search, true), terminal, useCount, m_usageCache);

    // The user's own copy replaces every earlier entry of the same stem (applied in recache()).
    state.replacesStem.push_back(path.starts_with("/home"));
    Log::log(Log::TRACE, "desktop: cached {} with icon {} and exec line of \"{}\"", entry->name(), entry->iconName(),
             entry->exec());
    state.entries.push_back(std::move(entry));
}

std::string CDesktopFinder::findValue(std::string_view text, std::string_view key) {
    if (key.empty())
        return {};

    // One pass over the line starts finds both forms: the first "\nkey " wins outright, else
    // the first "\nkey=".
    size_t blankForm = std::string_view::npos;
    size_t equalsForm = std::string_view::npos;
    for (size_t lineFeed = text.find('\n'); lineFeed != std::string_view::npos;
         lineFeed = text.find('\n', lineFeed + 1)) {
        const size_t start = lineFeed + 1;
        if (text.size() - start <= key.size() || text[start] != key[0] || text.compare(start, key.size(), key) != 0)
            continue;
        const char after = text[start + key.size()];
        if (after == ' ') {
            blankForm = lineFeed;
            break;
        }
        if (after == '=' && equalsForm == std::string_view::npos)
            equalsForm = lineFeed;
    }

    const size_t at = blankForm != std::string_view::npos ? blankForm : equalsForm;
    if (at == std::string_view::npos)
        return {};

    size_t pos = text.find('=', at);
    if (pos == std::string_view::npos)
        return {};
    ++pos;
    while (pos < text.size() && text[pos] != '\n' && Zudorozid::String::isSpace(text[pos]))
        ++pos;

    const size_t end = text.find('\n', pos);
    return std::string(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
}

std::string CDesktopFinder::desktopFileId(std::string relative) {
    std::string id = std::move(relative);
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

std::vector<SFinderResult> CDesktopFinder::getResultsForQuery(const std::string& query) {
    static const CSimpleConfigValue<Zelklang::INT> showIcons("finders:desktop_icons");

    // Our own reference: a recache() meanwhile swaps in a new list and leaves this one whole.
    const auto list = entries();

    std::vector<CSharedPointer<IFinderResult>> chosen;
    if (!query.empty()) {
        chosen = fuzzySearch(*list, query, MAX_RESULTS);
    } else {
        // Counts are read once: run() may raise one on the UI thread while this sorts, and a
        // comparison whose answer changes mid-sort is undefined behaviour.
        std::vector<std::pair<uint32_t, size_t>> order;
        order.reserve(list->size());
        for (size_t i = 0; i < list->size(); ++i)
            order.emplace_back((*list)[i]->frequency(), i);
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const size_t count = std::min(order.size(), MAX_RESULTS);
        chosen.reserve(count);
        for (size_t i = 0; i < count; ++i)
            chosen.push_back((*list)[order[i].second]);
    }

    const bool icons = showIcons.get() != 0;
    std::vector<SFinderResult> results;
    results.reserve(chosen.size());
    for (auto& result : chosen) {
        // Every entry of the list is a CDesktopEntry.
        const auto* entry = static_cast<const CDesktopEntry*>(result.get());
        results.push_back(SFinderResult{
            .label = entry->name(),
            .icon = icons ? entry->iconName() : std::string{},
            .result = std::move(result),
            .fontFamily = std::nullopt,
            .hasIcon = true,
        });
    }
    return results;
}

// ---- watching ----

int CDesktopFinder::addWatch(const std::string& path, uint32_t mask, std::unordered_map<int, uint32_t>& added) {
    // The first add in a round replaces whatever mask the watch had from an earlier round (a
    // directory that stopped holding a link must stop reporting attribute changes); a second
    // add of the same directory in the round widens it to the union.
    int wd = inotify_add_watch(m_inotifyFd.get(), path.c_str(), mask);
    if (wd >= 0) {
        auto [it, inserted] = added.try_emplace(wd, mask);
        if (!inserted) {
            // IN_DONT_FOLLOW only says how this call resolves its path.
            it->second |= mask & ~IN_DONT_FOLLOW;
            wd = inotify_add_watch(m_inotifyFd.get(), path.c_str(), it->second | (mask & IN_DONT_FOLLOW));
        }
    }
    if (wd < 0) {
        Log::log(Log::WARN, "desktop: failed to watch {}", path);
        return -1;
    }
    return wd;
}

void CDesktopFinder::updateWatches(std::unordered_map<int, uint32_t> added, std::unordered_set<int> dirWatches) {
    // The walk has already watched every directory it listed; this adds the link parents and
    // drops what the new tree no longer needs. Directories still watched keep their
    // descriptor, so nothing that happened to them since the rescan began is lost; records for
    // the dropped ones are recognised and ignored in onWatchEvents instead of being drained
    // blindly.
    std::unordered_map<int, std::set<std::string>> linkWatches;

    for (const auto& [parent, names] : collectLinkParents(m_desktopDirs)) {
        const int wd = addWatch(parent, LINK_WATCH_MASK, added);
        if (wd >= 0)
            linkWatches[wd].insert(names.begin(), names.end());
    }

    // The last watch set is its directory watches and its link watches (a descriptor may be both).
    m_droppedWatches.clear();
    const auto dropUnlessAdded = [&](int wd) {
        if (!added.contains(wd) && m_droppedWatches.insert(wd).second)
            inotify_rm_watch(m_inotifyFd.get(), wd);
    };
    for (const int wd : m_dirWatches)
        dropUnlessAdded(wd);
    for (const auto& [wd, names] : m_linkWatches)
        dropUnlessAdded(wd);

    m_dirWatches = std::move(dirWatches);
    m_linkWatches = std::move(linkWatches);
}

bool CDesktopFinder::recordMatters(int wd, uint32_t mask, std::string_view name) const {
    bool matters = false;
    if (mask & IN_Q_OVERFLOW)
        matters = true;
    if (m_dirWatches.contains(wd))
        matters = true;
    if (const auto it = m_linkWatches.find(wd); it != m_linkWatches.end()) {
        if (mask & LINK_WATCH_GONE)
            matters = true;
        else if (!name.empty() && it->second.contains(std::string(name)))
            matters = true;
    }
    return matters;
}

bool CDesktopFinder::readPendingEvents() {
    const int fd = m_inotifyFd.get();
    if (!pollReadable(fd))
        return false;

    alignas(inotify_event) static thread_local char buffer[EVENT_BUFFER_SIZE];

    bool rescan = false;
    const auto checkRecord = [&](int wd, uint32_t mask, std::string_view name) {
        if (recordMatters(wd, mask, name) || (m_droppedWatches.contains(wd) && !(mask & IN_IGNORED)))
            rescan = true;
    };

    do {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 1)
            break;
        if (static_cast<size_t>(n) >= EVENT_HEADER_SIZE) {
            forEachEventRecord(std::span<const char>(buffer, static_cast<size_t>(n)), checkRecord);
        }
    } while (pollReadable(fd));

    return rescan;
}

void CDesktopFinder::onWatchEvents() {
    if (!readPendingEvents())
        return;

    recache();

    // What happened while that rescan ran is already queued: a change in a directory it had
    // already listed means the new list may already be behind. One more round catches it;
    // anything later waits for the next loop report.
    if (readPendingEvents())
        recache();
}

void CDesktopFinder::forEachEventRecord(
    std::span<const char> bytes, const std::function<void(int wd, uint32_t mask, std::string_view name)>& handle) {
    size_t offset = 0;
    while (bytes.size() - offset >= EVENT_HEADER_SIZE) {
        int32_t wd = 0;
        uint32_t mask = 0;
        uint32_t nameLength = 0;
        std::memcpy(&wd, bytes.data() + offset, sizeof(wd));
        std::memcpy(&mask, bytes.data() + offset + 4, sizeof(mask));
        std::memcpy(&nameLength, bytes.data() + offset + 12, sizeof(nameLength));

        if (nameLength > bytes.size() - offset - EVENT_HEADER_SIZE)
            break;

        const char* name = bytes.data() + offset + EVENT_HEADER_SIZE;
        handle(wd, mask, std::string_view(name, strnlen(name, nameLength)));
        offset += EVENT_HEADER_SIZE + nameLength;
    }
}

CDesktopFinder::CLinkParents CDesktopFinder::collectLinkParents(const std::vector<std::string>& dirs) {
    CLinkParents parents;

    for (const auto& configured : dirs) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(configured, ec);
        if (ec)
            continue;
        fs::path current = absolute.lexically_normal();

        for (int pass = 0; pass < MAX_LINK_HOPS; ++pass) {
            const fs::path root = current.root_path();
            fs::path walked = root;
            fs::path link;
            fs::path rest;
            bool failed = false;

            for (auto it = current.begin(); it != current.end(); ++it) {
                if (!link.empty()) {
                    rest /= *it;
                    continue;
                }
                if (*it == root)
                    continue;
                walked = it->has_root_directory() ? *it : walked / *it;
                const fs::file_status status = fs::symlink_status(walked, ec);
                if (ec || !fs::exists(status)) {
                    failed = true;
                    break;
                }
                if (fs::is_symlink(status))
                    link = walked;
            }

            if (failed || link.empty())
                break;

            parents[link.parent_path().native()].insert(link.filename().native());
            const fs::path target = fs::read_symlink(link, ec);
            if (ec)
                break;

            fs::path next = target.has_root_directory() ? target : link.parent_path() / target;
            if (!rest.empty())
                next /= rest;
            current = next.lexically_normal();
        }
    }

    return parents;
}
