// The walk of the application directories, and the reading of each desktop file it finds.
#include "finders/DesktopScanning.hpp"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unordered_set>

#include "core/CSimpleConfigValue.hpp"
#include "core/Localisation.hpp"
#include "core/Log.hpp"
#include "finders/CDesktopEntry.hpp"
#include "finders/CDesktopFinder.hpp"
#include "finders/FreedesktopEntry.hpp"
#include "platform/util/CVarList2.hpp"
#include "platform/util/ReadFile.hpp"
#include "platform/util/StringUtils.hpp"
#include "platform/util/Xdg.hpp"
#include "query/CEntryCache.hpp"
#include "query/FuzzyMatcher.hpp"

namespace fs = std::filesystem;
using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::makeShared;

namespace {

// Guards against link cycles on the way to an application directory.
constexpr int MAX_LINK_HOPS = 40;

std::string joinPath(std::string_view base, std::string_view rest) {
    return (fs::path(base) / fs::path(rest)).string();
}

constexpr std::string_view DESKTOP_SUFFIX = ".desktop";

} // namespace

namespace DesktopScanning {

std::vector<std::string> buildDesktopDirs() {
    using Zudorozid::Xdg::eEmpty;
    // Unlike the base-directory rules, an empty variable counts as set here (a relative
    // "applications"), as the finder has always read it.
    std::vector<std::string> dirs;
    const auto dataHome = Zudorozid::Xdg::dataHome(eEmpty::SET, eEmpty::SET);
    dirs.push_back(dataHome ? joinPath(*dataHome, "applications") : std::string{});
    for (const auto& dir : Zudorozid::Xdg::dataDirs(eEmpty::SET))
        dirs.push_back(joinPath(dir, "applications"));
    return dirs;
}

std::string findValue(std::string_view text, std::string_view key) {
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

std::string desktopFileId(std::string relative) {
    std::string id = std::move(relative);
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

CLinkParents collectLinkParents(const std::vector<std::string>& dirs) {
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

} // namespace DesktopScanning

using DesktopScanning::desktopFileId;
using DesktopScanning::findValue;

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
    // finders:desktop_entry_rules = freedesktop, and what it reads files against.
    bool freedesktop = false;
    FreedesktopEntry::SSurroundings surroundings;
};

namespace {

// What a rescan reads the files by: the rules, and the language where the rules use it.
std::string readingRules() {
    static const CSimpleConfigValue<Zelklang::STRING> rules("finders:desktop_entry_rules");
    const std::string value = rules.get();
    return value == "freedesktop" ? value + " " + activeLocale() : "simple";
}

} // namespace

CDesktopFinder::SWalkRules CDesktopFinder::currentWalkRules() {
    SWalkRules walkRules;
    walkRules.readBy = readingRules();
    walkRules.freedesktop = walkRules.readBy != "simple";
    if (walkRules.freedesktop)
        walkRules.surroundings = FreedesktopEntry::currentSurroundings(activeLocale());
    return walkRules;
}

void CDesktopFinder::onConfigurationReloaded() {
    if (readingRules() != m_readBy)
        recache();
}

void CDesktopFinder::recache() {
    if (!m_firstWalkAsked) {
        init();
        return;
    }
    waitForFirstWalk();
    SWalkRules rules = currentWalkRules();
    m_readBy = rules.readBy;
    rebuild(rules);
}

void CDesktopFinder::rebuild(const SWalkRules& rules) {
    SWalkState state;
    state.freedesktop = rules.freedesktop;
    state.surroundings = rules.surroundings;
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
    if (const int wd = watchWalkedDirectory(dir, state.addedWatches); wd >= 0)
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

    // Opened relative to its directory; a file swapped for a FIFO since the listing is refused.
    const auto raw = Zudorozid::OS::readRegularFile(fileName, {.dirFd = dirFd});
    if (!raw)
        return;
    if (state.freedesktop) {
        cacheFreedesktopEntry(state, *raw, fileName, path);
        return;
    }
    const std::string_view text = Zudorozid::String::trimView(*raw);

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

void CDesktopFinder::cacheFreedesktopEntry(SWalkState& state, std::string_view text, std::string_view fileName,
                                           const std::string& path) {
    auto read = FreedesktopEntry::read(text, state.surroundings);
    if (!read) {
        Log::log(Log::TRACE, "desktop: skipping entry at {}: {}", path, read.error().message);
        return;
    }
    FreedesktopEntry::SEntry& found = *read;
    const std::string stem(fileName.substr(0, fileName.size() - DESKTOP_SUFFIX.size()));
    const bool replacesStem = path.starts_with("/home");
    auto add = [&](std::string name, std::string exec, std::string icon, const std::vector<std::string>& search) {
        const uint32_t useCount = m_usageCache ? m_usageCache->getCount(name) : 0;
        auto entry = makeShared<CDesktopEntry>(std::move(name), std::move(exec), std::move(icon), stem,
                                               makeFuzzables(search, true), found.terminal, useCount, m_usageCache,
                                               SDesktopLaunch{true, path});
        Log::log(Log::TRACE, "desktop: cached {} with icon {} and exec line of \"{}\"", entry->name(),
                 entry->iconName(), entry->exec());
        state.replacesStem.push_back(replacesStem);
        state.entries.push_back(std::move(entry));
    };
    add(found.name, found.exec, found.icon, found.searchStrings);
    for (auto& action : found.actions)
        add(std::move(action.label), std::move(action.exec), std::move(action.icon), action.searchStrings);
}
