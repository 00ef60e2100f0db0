#include "query/CEntryCache.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/CSimpleConfigValue.hpp"
#include "platform/util/ReadFile.hpp"
#include "platform/util/Xdg.hpp"

namespace fs = std::filesystem;

namespace {

std::string cacheDirectory() {
    // An empty HOME still counts (a relative folder): the usage files have always gone there then.
    const auto data = Zudorozid::Xdg::dataHome(Zudorozid::Xdg::eEmpty::UNSET, Zudorozid::Xdg::eEmpty::SET);
    return data ? (fs::path(*data) / "tessaly").string() : std::string{};
}

// The file a write must replace: the final target when `path` is a symbolic link (so the link
// survives), else `path` itself. A loop of links gives up and writes over the link.
fs::path resolveLinks(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec)))
            return path;
        fs::path target = fs::read_symlink(path, ec);
        if (ec)
            return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.data() + done, data.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

} // namespace

CEntryCache::CEntryCache(const std::string& name) {
    const std::string dir = cacheDirectory();
    if (dir.empty())
        return;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        // Nowhere to keep the file (read-only home, a file in the way): memory only.
        if (!fs::is_directory(dir, ec))
            return;
    }
    m_path = (fs::path(dir) / (name + ".cache")).string();
    read();
}

uint32_t CEntryCache::getCount(const std::string& key) const {
    const auto it = m_counts.find(key);
    return it == m_counts.end() ? 0 : it->second;
}

void CEntryCache::recordUse(const std::string& key) {
    ++m_counts[key];
    m_history.push_back(key);
    save();
}

const std::string& CEntryCache::path() const {
    return m_path;
}

void CEntryCache::read() {
    // Not blocking and only a regular file: a pipe in its place would hold start-up for good,
    // a link to a device would be read without end. An unreadable file is an empty history.
    auto content = Zudorozid::OS::readRegularFile(m_path);
    if (!content)
        return;
    const std::string data = std::move(*content);

    // One use per line; a last line without a line feed counts too.
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(start, end - start);
        ++m_counts[line];
        m_history.push_back(std::move(line));
        start = end + 1;
    }
}

void CEntryCache::save() {
    static const CSimpleConfigValue<Zelklang::INT> enabled("cache:enabled");
    if (!enabled.get())
        return;

    if (m_history.size() > MAX_LINES)
        m_history.erase(m_history.begin(), m_history.end() - MAX_LINES);

    if (m_path.empty())
        return;

    std::string data;
    for (const auto& key : m_history) {
        data += key;
        data += '\n';
    }

    // Never truncate the only copy: write a new file beside the old one and rename it over
    // only when every step worked, so a crash or a full disk keeps the previous history.
    // mkstemp names keep two daemons on two displays from writing the same temporary file.
    const fs::path target = resolveLinks(m_path);
    std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return;

    struct stat old {};
    if (::stat(target.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);

    bool ok = writeAll(fd, data);
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmpl.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(tmpl.c_str());
}
