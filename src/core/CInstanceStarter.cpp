#include "core/CInstanceStarter.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/StartupSteps.hpp"

extern char** environ;

namespace {

// Where the program's own image is: the instance started is the same build as the picker.
constexpr const char* SELF = "/proc/self/exe";

} // namespace

CInstanceStarter::~CInstanceStarter() {
    // An instance that never answered is left to start in peace; one that ended is reaped.
    if (m_pid > 0)
        ::waitpid(m_pid, nullptr, WNOHANG);
}

bool CInstanceStarter::start() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        m_startError = errno;
        return false;
    }
    m_outputFd.reset(pipeFds[0]);
    Zudorozid::OS::CFileDescriptor writeEnd(pipeFds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    if (!keepStandardError())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else of the caller's (a script's other pipes, say) lives on in the instance, and
    // it does not keep the caller's folder busy.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawn_file_actions_addchdir_np(&actions, "/");

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // A session of its own: the caller's terminal and its hang-up do not reach the instance.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(NOTIFY_READY_ENV) + "=1");
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char arg0[] = "tessaly";
    char arg1[] = "--daemon";
    char* argv[] = {arg0, arg1, nullptr};

    const int rc = ::posix_spawn(&m_pid, SELF, &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        m_pid = -1;
        m_startError = rc;
        m_outputFd.reset();
        return false;
    }
    return true;
}

CInstanceStarter::eOutcome CInstanceStarter::waitUntilReady(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (m_outputFd) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return NO_ANSWER;
        pollfd pfd{m_outputFd.get(), POLLIN, 0};
        const int rc = ::poll(&pfd, 1, static_cast<int>(left));
        if (rc < 0 && errno != EINTR)
            return NO_ANSWER;
        if (rc <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(m_outputFd.get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_outputFd.reset();
            break;
        }
        const std::string_view chunk(buffer, static_cast<size_t>(n));
        const size_t mark = chunk.find(READY_MARK);
        m_output.append(chunk.substr(0, mark));
        if (mark != std::string_view::npos) {
            m_outputFd.reset();
            return READY;
        }
    }
    // The output ended without the mark: the instance is ending, so this wait is short.
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(m_pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    m_pid = -1;
    m_waitStatus = status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ANOTHER_INSTANCE : FAILED;
}
