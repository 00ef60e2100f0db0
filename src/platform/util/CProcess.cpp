/*
 * Starts child programs with posix_spawn and keeps a process-wide table from pid to exit callback,
 * which reaping later empties. Starting a child and collecting ended ones take the same mutex,
 * while callbacks run after it is released. For the signal route, SIGCHLD has to be blocked first,
 * then the signalfd is watched, and each wake-up drains it before the table is polled.
 */
#include "platform/util/CProcess.hpp"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/util/CFileDescriptor.hpp"
#include "platform/util/Path.hpp"

extern char** environ;

namespace Zudorozid::OS {

namespace {

// Guards the table of children as well as the directory and output descriptor that new children
// get.
std::mutex g_childrenMutex;
// Started children not reaped yet, with what to call when they end.
std::unordered_map<pid_t, CProcess::FExited>& children() {
    static std::unordered_map<pid_t, CProcess::FExited> map;
    return map;
}

// Set once at start-up, before any child is started; read under g_childrenMutex.
std::string g_childDirectory;
int g_childOutput = -1;

// An unlinked in-memory file holding `bytes`, positioned at its start; invalid on failure.
OS::CFileDescriptor inputFile(const std::string& bytes, int& error) {
    OS::CFileDescriptor fd(::memfd_create("tessaly-child-input", MFD_CLOEXEC));
    if (!fd) {
        error = errno;
        return fd;
    }
    size_t done = 0;
    // A write may take only part of the bytes or be interrupted, so the loop continues from what
    // was done. A write of zero bytes sets no errno and is reported as EIO.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return {};
        }
        done += size_t(n);
    }
    // The child shares this file offset through the duplicated descriptor; without the rewind it
    // would start at the end and read nothing.
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) {
        error = errno;
        return {};
    }
    return fd;
}

} // namespace

CProcess::CProcess(std::string program, std::vector<std::string> args)
    : m_program(std::move(program)), m_args(std::move(args)) {}

void CProcess::setStandardInput(std::string bytes) {
    m_input = std::move(bytes);
    m_hasInput = true;
}

void CProcess::setOnExit(FExited onExit) {
    m_onExit = std::move(onExit);
}

void CProcess::setChildSurroundings(const std::string& directory, int outputFd) {
    // Checked before locking, so a slow file system does not hold up starting or reaping children.
    const bool usable = Path::isDirectory(directory);
    std::lock_guard lock(g_childrenMutex);
    g_childDirectory = directory.empty() || usable ? directory : "/";
    g_childOutput = outputFd;
}

pid_t CProcess::runAsync() {
    m_startError = 0;
    OS::CFileDescriptor input;
    if (m_hasInput) {
        input = inputFile(m_input, m_startError);
        if (!input)
            return -1;
    }

    // The pointers refer to the strings in m_program and m_args, which must stay unchanged until
    // the spawn returns. The two extra slots are for the program name and the closing null.
    std::vector<char*> argv;
    argv.reserve(m_args.size() + 2);
    argv.push_back(m_program.data());
    for (auto& a : m_args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attr) != 0)
        return -1;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attr);
        return -1;
    }

    sigset_t empty;
    sigset_t all;
    sigemptyset(&empty);
    sigfillset(&all);
    // Ignored signals and the signal mask survive exec, so without these flags the child would
    // inherit, for example, a blocked SIGCHLD.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &all);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);

    pid_t pid = -1;
    int rc;
    {
        // Registering under the same lock as the spawn means reapChildren never misses a
        // child that ends before it was recorded.
        std::lock_guard lock(g_childrenMutex);
        if (g_childOutput >= 0) {
            posix_spawn_file_actions_adddup2(&actions, g_childOutput, STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&actions, g_childOutput, STDERR_FILENO);
        }
        if (!g_childDirectory.empty())
            posix_spawn_file_actions_addchdir_np(&actions, g_childDirectory.c_str());
        // File actions run in the order they were added, so this must come after the dup2 calls,
        // whose source descriptors it closes.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // The error comes back as the return value, not through errno, which is why rc is what
        // gets stored below.
        rc = posix_spawnp(&pid, m_program.c_str(), &actions, &attr, argv.data(), environ);
        if (rc == 0)
            children().emplace(pid, std::move(m_onExit));
    }

    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    m_startError = rc;
    return rc == 0 ? pid : -1;
}

size_t CProcess::reapChildren() {
    std::vector<std::pair<FExited, int>> ended;
    {
        std::lock_guard lock(g_childrenMutex);
        for (auto it = children().begin(); it != children().end();) {
            int status = 0;
            // Returns 0 for a child that is still running, which then stays in the table for the
            // next call.
            const pid_t r = waitpid(it->first, &status, WNOHANG);
            if (r == it->first || (r < 0 && errno == ECHILD)) {
                // A child somebody else reaped has no status to report: take it as a success.
                ended.emplace_back(std::move(it->second), r == it->first ? status : 0);
                it = children().erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock: a callback may start another child.
    for (auto& [onExit, status] : ended)
        if (onExit)
            onExit(status);
    return ended.size();
}

size_t CProcess::pendingChildren() {
    // The count includes children that have ended but have not been collected yet.
    std::lock_guard lock(g_childrenMutex);
    return children().size();
}

void CProcess::blockChildSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int CProcess::childSignalFd() {
    static const int fd = [] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGCHLD);
        return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    }();
    return fd;
}

void CProcess::onChildSignal() {
    signalfd_siginfo info;
    // Pending SIGCHLDs merge, so one record can stand for several ended children; the records are
    // discarded and every known pid is polled instead. Draining first means a child that ends
    // during the poll makes the descriptor readable again.
    while (::read(childSignalFd(), &info, sizeof(info)) == sizeof(info)) {
    }
    reapChildren();
}

} // namespace Zudorozid::OS
