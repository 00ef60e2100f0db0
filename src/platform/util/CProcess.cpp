#include "platform/util/CProcess.hpp"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>

extern char** environ;

namespace Zudorozid::OS {

namespace {

std::mutex g_childrenMutex;
std::unordered_set<pid_t>& children() {
    static std::unordered_set<pid_t> set;
    return set;
}

} // namespace

CProcess::CProcess(std::string program, std::vector<std::string> args)
    : m_program(std::move(program)), m_args(std::move(args)) {}

pid_t CProcess::runAsync() {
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
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = -1;
    int rc;
    {
        // Registering under the same lock as the spawn means reapChildren never misses a
        // child that ends before it was recorded.
        std::lock_guard lock(g_childrenMutex);
        rc = posix_spawnp(&pid, m_program.c_str(), &actions, &attr, argv.data(), environ);
        if (rc == 0)
            children().insert(pid);
    }

    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

size_t CProcess::reapChildren() {
    std::lock_guard lock(g_childrenMutex);
    size_t reaped = 0;
    for (auto it = children().begin(); it != children().end();) {
        int status = 0;
        const pid_t r = waitpid(*it, &status, WNOHANG);
        if (r == *it || (r < 0 && errno == ECHILD)) {
            it = children().erase(it);
            ++reaped;
        } else {
            ++it;
        }
    }
    return reaped;
}

size_t CProcess::pendingChildren() {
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
    while (::read(childSignalFd(), &info, sizeof(info)) == sizeof(info)) {
    }
    reapChildren();
}

} // namespace Zudorozid::OS
