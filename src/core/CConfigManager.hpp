#pragma once

#include <string>
#include <vector>

#include "platform/config/CConfig.hpp"
#include "platform/util/CFileDescriptor.hpp"
#include "platform/util/Memory.hpp"

// Finds, declares, parses and watches the one configuration file.
class CConfigManager {
public:
    struct SKey {
        const char* name;
        Zelklang::CConfigValue defaultValue;
    };

    CConfigManager();

    // Parses the file; a parse error is logged as one ERR line.
    void reload();
    // Parses the file and returns every error, each with the file's path and its line.
    std::vector<std::string> check();
    // The loop calls this when the notification descriptor is readable. Reads every pending
    // event and, when one concerns the file, rewatches and reloads once.
    void onFileEvent();

    int notificationFd() const { return m_inotifyFd.get(); }
    // The file parsed; empty when none was found (yet).
    const std::string& path() const { return m_path; }
    // The file watched: the one found, else the first place it is looked for.
    const std::string& watchedPath() const { return m_watchedPath; }
    const Zelklang::CConfig& config() const { return *m_config; }
    // How many times the file was parsed.
    size_t reloadCount() const { return m_reloads; }

    // Every key the program reads, in declaration order, with its default.
    static const std::vector<SKey>& declaredKeys();
    // Index of a declared key, or -1.
    static long keyIndex(const std::string& key);
    // Gives a declared key a check for the managers made from now on: a wrong line of that key
    // is reported and keeps its previous value (Zelklang::CConfig::addConfigValue). The layers
    // that know a value's form install them; without one a key takes any value of its type.
    static void setCheck(const std::string& key, Zelklang::CValueCheck check);

private:
    // Renews the watch on the file and its folder.
    void rewatch();
    bool readEvents();

    Zudorozid::Memory::CUniquePointer<Zelklang::CConfig> m_config;
    Zudorozid::OS::CFileDescriptor m_inotifyFd;
    std::string m_path;
    std::string m_watchedPath;
    std::string m_watchedName;
    int m_fileWatch = -1;
    int m_folderWatch = -1;
    // While the file's folder is missing: the nearest existing folder above it, and the name
    // in it that leads down to the file.
    int m_ancestorWatch = -1;
    std::string m_ancestorChild;
    size_t m_reloads = 0;
};

inline Zudorozid::Memory::CSharedPointer<CConfigManager> g_pConfigManager;
