// The desktop finder's inotify watch set and the decision which records call for a rescan.
#include "finders/CDesktopFinder.hpp"

#include <poll.h>
#include <sys/inotify.h>

#include "core/Log.hpp"
#include "finders/DesktopScanning.hpp"
#include "platform/util/InotifyRecords.hpp"

namespace {

// Walked directories: content changes, renames in and out, and the directory itself going.
constexpr uint32_t DIR_WATCH_MASK =
    IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
// Directories holding a link on the way to an application directory: the link replaced,
// renamed or changed, or the directory itself going. IN_DONT_FOLLOW: never watch through a link.
constexpr uint32_t LINK_WATCH_MASK =
    IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;
// On a link watch these matter whatever name they carry.
constexpr uint32_t LINK_WATCH_GONE = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

constexpr size_t EVENT_HEADER_SIZE = 16;
constexpr size_t EVENT_BUFFER_SIZE = 16384;

static_assert(DIR_WATCH_MASK == 0xFCA);
static_assert(LINK_WATCH_MASK == 0x2000FC4);
static_assert(LINK_WATCH_GONE == 0x8C00);

bool pollReadable(int fd) {
    if (fd < 0)
        return false;
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

} // namespace

int CDesktopFinder::watchWalkedDirectory(const std::string& dir, std::unordered_map<int, uint32_t>& added) {
    return addWatch(dir, DIR_WATCH_MASK, added);
}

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

    for (const auto& [parent, names] : DesktopScanning::collectLinkParents(m_desktopDirs)) {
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
            Zudorozid::OS::forEachInotifyRecord(std::span<const char>(buffer, static_cast<size_t>(n)), checkRecord);
        }
    } while (pollReadable(fd));

    return rescan;
}

void CDesktopFinder::onWatchEvents() {
    // The watch set is the first walk's to build.
    waitForFirstWalk();
    if (!readPendingEvents())
        return;

    recache();

    // What happened while that rescan ran is already queued: a change in a directory it had
    // already listed means the new list may already be behind. One more round catches it;
    // anything later waits for the next loop report.
    if (readPendingEvents())
        recache();
}
