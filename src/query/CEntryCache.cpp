#include "query/CEntryCache.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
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

// "." + file name + "." + six characters: mkstemp's names for the file's temporary copies.
bool isTemporaryOf(const std::string& entry, const std::string& fileName) {
    const std::string prefix = "." + fileName + ".";
    return entry.size() == prefix.size() + 6 && entry.starts_with(prefix) &&
           entry.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", prefix.size()) ==
               std::string::npos;
}

// Makes a rename inside `dir` survive a crash of the system.
void syncDirectory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// An exclusive lock on the side file "<dir>/.<name>.lock", held while the object lives; saves of
// every instance sharing the file take it in turn.
class CSaveLock {
public:
    explicit CSaveLock(const fs::path& target) {
        const fs::path path = target.parent_path() / ("." + target.filename().string() + ".lock");
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~CSaveLock() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    CSaveLock(const CSaveLock&) = delete;
    CSaveLock& operator=(const CSaveLock&) = delete;

private:
    int m_fd = -1;
};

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
    removeStaleTemporaries();
    read();
}

uint32_t CEntryCache::getCount(const std::string& key) const {
    const auto it = m_counts.find(key);
    return it == m_counts.end() ? 0 : it->second;
}

void CEntryCache::recordUse(const std::string& key) {
    ++m_counts[key];
    m_unsaved.push_back(key);
    save();
}

const std::string& CEntryCache::path() const {
    return m_path;
}

std::optional<std::vector<std::string>> CEntryCache::readLines() const {
    // Not blocking and only a regular file: a pipe in its place would hold start-up for good,
    // a link to a device would be read without end. Only the end of the file counts: what lies
    // before its last 512 lines is never kept, so it is not read either.
    auto content = Zudorozid::OS::readRegularFile(m_path, {.lastBytes = MAX_READ_BYTES});
    if (!content)
        return std::nullopt;
    const std::string& data = *content;
    size_t start = 0;
    // Read from inside the file: the first line is cut, unless the file is exactly that long.
    if (data.size() == MAX_READ_BYTES) {
        struct stat st {};
        if (::stat(m_path.c_str(), &st) == 0 && size_t(st.st_size) > MAX_READ_BYTES)
            start = data.find('\n') == std::string::npos ? data.size() : data.find('\n') + 1;
    }

    // One use per line; a last line without a line feed counts too.
    std::vector<std::string> lines;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos)
            end = data.size();
        lines.emplace_back(data, start, end - start);
        start = end + 1;
    }
    if (lines.size() > MAX_LINES)
        lines.erase(lines.begin(), lines.end() - MAX_LINES);
    return lines;
}

void CEntryCache::read() {
    // An unreadable file is an empty history.
    if (auto lines = readLines())
        m_history = std::move(*lines);
    for (const auto& line : m_history)
        ++m_counts[line];
}

void CEntryCache::removeStaleTemporaries() const {
    const fs::path file(m_path);
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (!isTemporaryOf(it->path().filename().string(), file.filename().string()))
            continue;
        // A younger one may be the save of another instance sharing the folder, under way.
        std::error_code timeError;
        const auto written = fs::last_write_time(it->path(), timeError);
        if (!timeError && now - written > std::chrono::seconds(STALE_TEMPORARY_SECONDS))
            fs::remove(it->path(), timeError);
    }
}

void CEntryCache::save() {
    static const CSimpleConfigValue<Zelklang::INT> enabled("cache:enabled");
    if (m_unsaved.size() > MAX_LINES)
        m_unsaved.erase(m_unsaved.begin(), m_unsaved.end() - MAX_LINES);
    if (!enabled.get() || m_path.empty())
        return;

    const fs::path target = resolveLinks(m_path);
    CSaveLock lock(target);
    // What the file holds now, another instance's latest uses included, then ours.
    std::vector<std::string> lines = readLines().value_or(m_history);
    lines.insert(lines.end(), m_unsaved.begin(), m_unsaved.end());
    if (lines.size() > MAX_LINES)
        lines.erase(lines.begin(), lines.end() - MAX_LINES);

    std::string data;
    for (const auto& key : lines) {
        data += key;
        data += '\n';
    }

    // Never truncate the only copy: write a new file beside the old one and rename it over
    // only when every step worked, so a crash or a full disk keeps the previous history.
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
    if (!ok) {
        ::unlink(tmpl.c_str());
        return;
    }
    syncDirectory(target.parent_path());
    m_history = std::move(lines);
    m_unsaved.clear();
}
