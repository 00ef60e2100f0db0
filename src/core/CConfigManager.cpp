#include "core/CConfigManager.hpp"

#include <cstdlib>
#include <sys/inotify.h>
#include <unistd.h>

#include "core/CSimpleConfigValue.hpp"
#include "core/Log.hpp"
#include "platform/util/Path.hpp"

namespace {

// Editors save in place (close after write), by renaming a new file over the old one (the
// watched inode is moved or deleted), or by renaming the original away as a backup (the
// watched inode moves). All three end the watch or close the file, so each is seen once the
// file is complete, and the path is watched anew after every event.
constexpr uint32_t WATCH_MASK = IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;

} // namespace

const std::vector<CConfigManager::SKey>& CConfigManager::declaredKeys() {
    static const std::vector<SKey> keys = {
        {"general:grab_focus", Zelklang::INT{1}},
        {"general:show_apps_on_open", Zelklang::INT{0}},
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
        {"ui:window_size", Zelklang::VEC2{400, 260}},
    };
    return keys;
}

long CConfigManager::keyIndex(const std::string& key) {
    const auto& keys = declaredKeys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (key == keys[i].name)
            return static_cast<long>(i);
    return -1;
}

CConfigManager::CConfigManager() : m_inotifyFd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (auto found = Zudorozid::Path::findConfig("tessaly").first)
        m_path = *found;

    Zelklang::SConfigOptions options;
    options.allowMissingFile = true;
    options.magic = Zelklang::CONFIG_OPTIONS_MAGIC;
    m_config = Zudorozid::Memory::makeUnique<Zelklang::CConfig>(m_path, options);

    for (const auto& key : declaredKeys())
        m_config->addConfigValue(key.name, key.defaultValue);
    m_config->commence();

    rewatch();
}

void CConfigManager::reload() {
    const auto result = m_config->parse();
    if (result.error)
        Log::log(Log::ERR, "Error in config: {}", result.errorText);
}

void CConfigManager::rewatch() {
    for (int wd : m_watches)
        inotify_rm_watch(m_inotifyFd.get(), wd);
    m_watches.clear();
    if (m_path.empty() || !m_inotifyFd)
        return;
    const int wd = inotify_add_watch(m_inotifyFd.get(), m_path.c_str(), WATCH_MASK);
    if (wd >= 0)
        m_watches.push_back(wd);
}

void CConfigManager::onFileEvent() {
    // Read everything pending: one reload per report, however many events came.
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    while (true) {
        const ssize_t n = ::read(m_inotifyFd.get(), buffer, sizeof(buffer));
        if (n <= 0)
            break;
        any = true;
    }
    if (!any)
        return;
    rewatch();
    reload();
}

namespace ConfigValueDetail {
void abortUnknownKey() {
    Log::writeLine("CSimpleConfigValue: value not found");
    std::abort();
}
} // namespace ConfigValueDetail
