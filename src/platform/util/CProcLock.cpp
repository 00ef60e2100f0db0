#include "platform/util/CProcLock.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <unistd.h>

#include "platform/util/Hash.hpp"
#include "platform/util/Xdg.hpp"

namespace Zudorozid::OS {

namespace {

// flock() conflicts between two descriptors of the same process as well, so locks this
// process already holds are remembered here to tell "held by us" from "held by another".
std::mutex g_heldMutex;
std::set<std::string>& heldPaths() {
    static std::set<std::string> paths;
    return paths;
}

} // namespace

CProcLock::CProcLock(std::string name, std::map<std::string, std::string> values)
    : m_name(std::move(name)), m_values(std::move(values)) {}

CProcLock::~CProcLock() {
    release();
}

void CProcLock::release() {
    if (!m_fd.isValid())
        return;
    std::lock_guard lock(g_heldMutex);
    heldPaths().erase(m_heldPath);
    m_heldPath.clear();
    m_fd.reset(); // closing the last descriptor releases the flock
}

std::string CProcLock::lockPath() const {
    const auto runtimeDir = Xdg::runtimeDir();
    if (!runtimeDir)
        return {};
    // Values may be paths or hold any byte, so only their hash goes into the file name. Each
    // key and value ends with a NUL so that ("ab","c") and ("a","bc") differ.
    using Zudorozid::Hash::fnv1a64;
    uint64_t hash = Zudorozid::Hash::FNV1A64_OFFSET;
    for (const auto& [key, value] : m_values) {
        hash = fnv1a64(key, hash);
        hash = fnv1a64(std::string_view("\0", 1), hash);
        hash = fnv1a64(value, hash);
        hash = fnv1a64(std::string_view("\0", 1), hash);
    }
    return fmt::format("{}/.{}-{:016x}.lock", *runtimeDir, m_name, hash);
}

CProcLock::SResult CProcLock::obtain(uint32_t flags) {
    if (m_fd.isValid())
        return {false, PROC_LOCK_ERROR_HELD_BY_THIS_PROCESS};

    const std::string path = lockPath();
    if (path.empty())
        return {false, PROC_LOCK_ERROR_NO_RUNTIME_DIR};

    std::lock_guard lock(g_heldMutex);
    if (heldPaths().contains(path))
        return {false, PROC_LOCK_ERROR_HELD_BY_THIS_PROCESS};

    // O_NOFOLLOW: a symlink planted at the name must not make us create or lock another file.
    CFileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isValid())
        return {false, (errno == EACCES || errno == EPERM) ? PROC_LOCK_ERROR_NO_PERMISSION : PROC_LOCK_ERROR_UNKNOWN};

    const int operation = LOCK_EX | ((flags & PROC_LOCK_NONBLOCKING) ? LOCK_NB : 0);
    int rc;
    do {
        rc = ::flock(fd.get(), operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return {false, errno == EWOULDBLOCK ? PROC_LOCK_ERROR_HELD_BY_OTHER_PROCESS : PROC_LOCK_ERROR_UNKNOWN};

    heldPaths().insert(path);
    m_heldPath = path;
    m_fd = std::move(fd);
    return {true, PROC_LOCK_ERROR_UNKNOWN};
}

} // namespace Zudorozid::OS
