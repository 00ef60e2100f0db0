#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "finders/FreedesktopEntry.hpp"
#include "platform/util/CFileDescriptor.hpp"
#include "platform/util/Memory.hpp"
#include "query/CFinderBuild.hpp"
#include "query/IFinder.hpp"
#include "query/IFinderResult.hpp"

class CEntryCache;

// The finder over installed applications: walks the application directories, keeps one
// entry per desktop file id, and rescans when inotify reports a change.
//
// Threads: recache(), onWatchEvents() and the entries' run() belong to the
// main thread; getResultsForQuery() runs on the query worker. The worker only ever sees a
// complete entry list: recache() builds the new list aside and swaps it in under a small
// mutex, and a query keeps its own reference to the list it started with. The first walk may
// run on a thread of its own (startInit()); everything that reads what it builds waits for it.
class CDesktopFinder : public IFinder {
public:
    using CEntryList = std::vector<Zudorozid::Memory::CSharedPointer<IFinderResult>>;

    // Reads the environment for the directory list; touches no directory and no file.
    CDesktopFinder();
    ~CDesktopFinder() override;

    CDesktopFinder(const CDesktopFinder&) = delete;
    CDesktopFinder& operator=(const CDesktopFinder&) = delete;

    // The first recache(), on this thread.
    void init() override;
    // The first recache() on a thread of its own, so the window need not wait for the walk. The
    // settings the walk depends on are read here and now, as init() reads them.
    void startInit();
    std::vector<SFinderResult> getResultsForQuery(const std::string& query) override;

    // Rebuilds the entry list and the list of walked directories from the disk, and the watch
    // set with them: each directory is watched before it is read.
    void recache();
    // After the configuration was read again (main thread): rescans when what the last rescan
    // read the files by changed (finders:desktop_entry_rules, and the language under the
    // freedesktop rules), so a changed setting shows without waiting for a file to change.
    void onConfigurationReloaded();
    // The loop calls this when inotifyFd() is readable. Reads without blocking.
    void onWatchEvents();
    int inotifyFd() const;

    // The current entry list (never modified once published).
    Zudorozid::Memory::CSharedPointer<const CEntryList> entries() const;
    const std::vector<std::string>& walkedDirs() const {
        waitForFirstWalk();
        return m_walkedDirs;
    }
    const std::vector<std::string>& desktopDirs() const { return m_desktopDirs; }

    // Called by every recache() after the walk and before the new list is published; lets a
    // test count rescans and change the tree while one runs.
    void setRecacheHook(std::function<void()> hook);

private:
    struct SWalkState;
    // What a walk reads files by, taken from the settings and the surroundings on the main thread.
    struct SWalkRules {
        std::string readBy; // the rules, and the language where the rules use it
        bool freedesktop = false;
        FreedesktopEntry::SSurroundings surroundings;
    };

    static SWalkRules currentWalkRules();
    // One walk with `rules`: the new entry list, walked directories and watch set.
    void rebuild(const SWalkRules& rules);
    // Returns once the first walk is over; at once when none was asked for.
    void waitForFirstWalk() const;

    // `relativeDir` is the path of `dir` below its application directory, "" or ending in "/".
    void walkDirectory(SWalkState& state, const std::string& dir, const std::string& relativeDir);
    void cacheEntry(SWalkState& state, int dirFd, const char* fileName, const std::string& path);
    // The file read by the desktop's own rules: the entry, then a row per desktop action.
    void cacheFreedesktopEntry(SWalkState& state, std::string_view text, std::string_view fileName,
                               const std::string& path);
    // Watches a walked directory (before its listing is read).
    int watchWalkedDirectory(const std::string& dir, std::unordered_map<int, uint32_t>& added);
    int addWatch(const std::string& path, uint32_t mask, std::unordered_map<int, uint32_t>& added);
    // Completes the walk's watches (descriptor -> mask, and which are walked directories) with
    // the link parents, and drops what the new tree no longer needs.
    void updateWatches(std::unordered_map<int, uint32_t> added, std::unordered_set<int> dirWatches);

    // Reads everything pending; true when a record calls for a rescan: one that matters on a
    // descriptor of the current watch set, or any but the IN_IGNORED record on a descriptor
    // dropped by the last rescan.
    bool readPendingEvents();
    bool recordMatters(int wd, uint32_t mask, std::string_view name) const;

    Zudorozid::OS::CFileDescriptor m_inotifyFd;

    mutable std::mutex m_entriesMutex;
    Zudorozid::Memory::CSharedPointer<const CEntryList> m_entries;

    std::vector<std::string> m_walkedDirs;
    size_t m_lastIdCount = 0;

    // The watch set: every descriptor is a walked directory's, a link parent's, or both.
    std::unordered_set<int> m_dirWatches;
    std::unordered_map<int, std::set<std::string>> m_linkWatches;
    // Descriptors the last rescan removed; records on them are leftovers.
    std::unordered_set<int> m_droppedWatches;

    std::vector<std::string> m_desktopDirs;
    Zudorozid::Memory::CSharedPointer<CEntryCache> m_usageCache;

    std::function<void()> m_recacheHook;

    // The rules (and language) the last rescan asked for read the files by; main thread only.
    std::string m_readBy;
    // The first walk: its rules, whether init() or startInit() asked for it, and the walk itself
    // (last, so a walk still running is waited for before anything it uses goes).
    SWalkRules m_firstRules;
    std::atomic<bool> m_firstWalkAsked{false};
    mutable CFinderBuild m_firstWalk;
};

inline Zudorozid::Memory::CSharedPointer<CDesktopFinder> g_pDesktopFinder;
