#include "core/CConfigManager.hpp"

#include <cstdlib>
#include <map>
#include <sys/inotify.h>
#include <unistd.h>

#include "core/CSimpleConfigValue.hpp"
#include "core/Log.hpp"
#include "platform/util/InotifyRecords.hpp"
#include "platform/util/Path.hpp"

namespace {

// The file itself: a save in place ends with a close after writing; a save that renames a new
// file over it deletes (or moves) the watched inode; a save that renames the original away as
// a backup moves it. The path is watched anew after each event.
constexpr uint32_t FILE_WATCH_MASK = IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;
// Its folder, for events on the file's name: the new file of a rename-away save (written at
// the path after the old inode moved), a file renamed into place, or a file created after
// start-up. Events for other names (swap files, backups) are ignored.
constexpr uint32_t FOLDER_WATCH_MASK = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;
constexpr uint32_t FOLDER_EVENTS_FOR_NAME = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
// While the file's folder does not exist, the nearest folder above it that does: a folder made
// (or moved) there on the way to the file. Watched anew after each such event, one level down.
constexpr uint32_t ANCESTOR_WATCH_MASK = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

const std::vector<CConfigManager::SKey>& CConfigManager::declaredKeys() {
    static const std::vector<SKey> keys = {
        {"general:grab_focus", Zelklang::INT{1}},
        {"general:show_apps_on_open", Zelklang::INT{0}},
        {"general:hide_unmatched", Zelklang::INT{0}},
        {"general:fold_diacritics", Zelklang::INT{0}},
        {"general:match_other_layouts", Zelklang::INT{1}},
        {"locale:override", Zelklang::STRING{""}},
        {"cache:enabled", Zelklang::INT{1}},
        {"finders:default_finder", Zelklang::STRING{"desktop"}},
        {"finders:desktop_prefix", Zelklang::STRING{""}},
        {"finders:unicode_prefix", Zelklang::STRING{"."}},
        {"finders:math_prefix", Zelklang::STRING{"="}},
        {"finders:font_prefix", Zelklang::STRING{"'"}},
        {"finders:desktop_launch_prefix", Zelklang::STRING{""}},
        {"finders:desktop_terminal", Zelklang::STRING{""}},
        {"finders:desktop_icons", Zelklang::INT{1}},
        {"finders:desktop_entry_rules", Zelklang::STRING{"simple"}},
        {"ui:window_size", Zelklang::VEC2{400, 260}},
        // The look, read at every opening; the defaults draw the built-in dark panel.
        {"ui:font", Zelklang::STRING{""}},
        {"ui:background", Zelklang::STRING{"1E2127F2"}},
        {"ui:search_background", Zelklang::STRING{"16181D"}},
        {"ui:text", Zelklang::STRING{"E6E8EE"}},
        {"ui:placeholder", Zelklang::STRING{"8B909C"}},
        {"ui:border", Zelklang::STRING{"6282C6"}},
        {"ui:selection", Zelklang::STRING{"5571AD66"}},
        {"ui:prompt", Zelklang::STRING{"7AA2F7"}},
        {"ui:rounding", Zelklang::INT{10}},
        {"ui:border_width", Zelklang::INT{1}},
        {"ui:padding", Zelklang::INT{4}},
    };
    return keys;
}

namespace {

std::map<std::string, Zelklang::CValueCheck>& checks() {
    static std::map<std::string, Zelklang::CValueCheck> installed;
    return installed;
}

} // namespace

void CConfigManager::setCheck(const std::string& key, Zelklang::CValueCheck check) {
    if (keyIndex(key) >= 0)
        checks()[key] = std::move(check);
}

long CConfigManager::keyIndex(const std::string& key) {
    const auto& keys = declaredKeys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (key == keys[i].name)
            return static_cast<long>(i);
    return -1;
}

CConfigManager::CConfigManager() : m_inotifyFd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    const auto [found, candidates] = Zudorozid::Path::findConfig("tessaly");
    if (found)
        m_path = *found;
    // Without a file, watch where the user would create one first.
    m_watchedPath = found ? *found : (candidates.empty() ? std::string{} : candidates.front());

    Zelklang::SConfigOptions options;
    options.allowMissingFile = true;
    options.magic = Zelklang::CONFIG_OPTIONS_MAGIC;
    m_config = Zudorozid::Memory::makeUnique<Zelklang::CConfig>(m_path, options);

    for (const auto& key : declaredKeys())
        m_config->addConfigValue(key.name, key.defaultValue, checks()[key.name]);
    m_config->commence();

    rewatch();
}

std::vector<std::string> CConfigManager::check() {
    std::vector<std::string> lines;
    for (const auto& error : m_config->parse().errors)
        lines.push_back(fmt::format("{}: {}", m_path, error));
    return lines;
}

void CConfigManager::reload() {
    ++m_reloads;
    const auto result = m_config->parse();
    if (result.error)
        Log::log(Log::ERR, "Error in config: {}", result.errorText);
}

void CConfigManager::rewatch() {
    if (m_fileWatch >= 0)
        inotify_rm_watch(m_inotifyFd.get(), m_fileWatch);
    // One inode watched twice shares one descriptor.
    if (m_folderWatch >= 0 && m_folderWatch != m_fileWatch)
        inotify_rm_watch(m_inotifyFd.get(), m_folderWatch);
    if (m_ancestorWatch >= 0)
        inotify_rm_watch(m_inotifyFd.get(), m_ancestorWatch);
    m_fileWatch = -1;
    m_folderWatch = -1;
    m_ancestorWatch = -1;
    if (m_watchedPath.empty() || !m_inotifyFd)
        return;

    m_fileWatch = inotify_add_watch(m_inotifyFd.get(), m_watchedPath.c_str(), FILE_WATCH_MASK);

    const std::string folder = parentOf(m_watchedPath);
    m_watchedName = nameOf(m_watchedPath);
    m_folderWatch = inotify_add_watch(m_inotifyFd.get(), folder.c_str(), FOLDER_WATCH_MASK);
    if (m_folderWatch >= 0)
        return;

    // No folder yet: wait for the next one on the way down from the nearest that exists. A
    // folder made between the look and the watch is caught by looking again.
    std::string below = folder;
    while (below != "/" && below != ".") {
        const std::string above = parentOf(below);
        const int wd = inotify_add_watch(m_inotifyFd.get(), above.c_str(), ANCESTOR_WATCH_MASK);
        if (wd >= 0) {
            if (!Zudorozid::Path::isDirectory(below)) {
                m_ancestorWatch = wd;
                m_ancestorChild = nameOf(below);
                return;
            }
            inotify_rm_watch(m_inotifyFd.get(), wd);
            // It appeared meanwhile: start over, from the folder down.
            m_folderWatch = inotify_add_watch(m_inotifyFd.get(), folder.c_str(), FOLDER_WATCH_MASK);
            if (m_folderWatch >= 0)
                return;
            below = folder;
            continue;
        }
        below = above;
    }
}

bool CConfigManager::readEvents() {
    bool relevant = false;
    const auto checkRecord = [&](int wd, uint32_t mask, std::string_view name) {
        if (wd == m_fileWatch && (mask & FILE_WATCH_MASK))
            relevant = true;
        else if (wd == m_folderWatch && (mask & FOLDER_EVENTS_FOR_NAME) && !name.empty() && name == m_watchedName)
            relevant = true;
        else if (wd == m_ancestorWatch && (mask & ANCESTOR_WATCH_MASK) && name == m_ancestorChild)
            relevant = true;
        else if (wd == m_folderWatch && (mask & IN_IGNORED))
            relevant = true; // the folder went away: watch from above again
        else if (mask & IN_Q_OVERFLOW)
            relevant = true; // events were lost: one of them may have been ours
    };
    // Everything pending is read at once, so a burst of events gives one reload.
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(m_inotifyFd.get(), buffer, sizeof(buffer));
        if (n <= 0)
            break;
        Zudorozid::OS::forEachInotifyRecord(std::span<const char>(buffer, static_cast<size_t>(n)), checkRecord);
    }
    return relevant;
}

void CConfigManager::onFileEvent() {
    if (!readEvents())
        return;
    // Watched first, then looked at: a file written in between is seen either way.
    rewatch();
    // A file that did not exist at start-up and has appeared since (perhaps with its folder).
    if (m_path.empty() && Zudorozid::Path::isRegularFile(m_watchedPath)) {
        m_path = m_watchedPath;
        m_config->setPath(m_path);
    }
    reload();
}

namespace ConfigValueDetail {
void abortUnknownKey() {
    Log::writeLine("CSimpleConfigValue: value not found");
    std::abort();
}
} // namespace ConfigValueDetail
