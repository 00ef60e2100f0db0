/*
 * Evaluates expressions in a child process reached over a socket pair, so that a hang or crash
 * there cannot take the caller down. Both kinds of request first pass through ensureRunning, which
 * reuses the child or spawns one and waits for its start byte. Any exchange that breaks off ends
 * in stop(), because leftover bytes of an old reply would be read as the start of the next one. A
 * child that asks to be retired is only marked, and is replaced on the next request.
 */
#include "finders/CCalculatorProcess.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "finders/calculator/CalculatorWire.hpp"

extern char** environ;

using namespace CalculatorWire;

namespace {

// Our environment without PATH, which points nowhere instead: the process starts nothing,
// and a shell started behind our back finds no program to run.
std::vector<std::string> processEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "PATH=", 5) != 0)
            env.emplace_back(*e);
    env.emplace_back("PATH=/dev/null");
    return env;
}

} // namespace

CCalculatorProcess::CCalculatorProcess(std::string executable, std::vector<std::string> disabledFunctions)
    : m_executable(std::move(executable)), m_disabledFunctions(std::move(disabledFunctions)) {}

CCalculatorProcess::~CCalculatorProcess() {
    stop();
}

void CCalculatorProcess::stop() {
    if (m_channel >= 0)
        ::close(m_channel);
    m_channel = -1;
    // The negative id addresses the whole group, which exists because the child was spawned as a
    // session leader. The wait that follows reaps the child, retrying when a signal interrupts it.
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Resetting the state makes a second stop() harmless and lets the next ensureRunning spawn
    // again.
    m_pid = -1;
    m_stale = false;
}

bool CCalculatorProcess::ensureRunning() {
    // Must come before the reuse check, which would otherwise accept the retiring process.
    if (m_stale)
        stop();
    if (m_pid > 0)
        return true;

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        m_startError = std::strerror(errno);
        return false;
    }
    std::vector<std::string> args = {m_executable};
    args.insert(args.end(), m_disabledFunctions.begin(), m_disabledFunctions.end());
    // These pointers borrow from the strings in `args`, as `envp` does from `env`; neither vector
    // may change before the spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = processEnvironment();
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // File actions run in the order they were added, so this one stays last: run earlier, it could
    // close pair[1] before it is duplicated onto standard input and output.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Blocked and ignored signals survive an exec. The instance blocks SIGCHLD and ignores
    // SIGPIPE, so the child gets an empty mask and default handling.
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    // A session of its own: no controlling terminal, and a process group to kill whole.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &all);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno. Our copy of pair[1] is closed
    // afterwards in either case; kept open, it would hide the child's death from reads on pair[0].
    const int rc = ::posix_spawn(&pid, m_executable.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pair[1]);
    if (rc != 0) {
        ::close(pair[0]);
        m_startError = m_executable + ": " + std::strerror(rc);
        return false;
    }
    // Stored before the start byte is awaited, so that stop() can clean up a child that fails to
    // start.
    m_pid = pid;
    m_channel = pair[0];

    const auto deadline = Clock::now() + std::chrono::milliseconds(START_LIMIT_MS);
    char start = 0;
    // FAILED is followed by a text with the reason. Silence, a closed socket or another byte gets
    // the general message.
    if (!readExact(m_channel, &start, 1, deadline) || start != READY) {
        std::string why;
        if (start != FAILED || !readText(m_channel, why, deadline))
            why = m_executable + ": did not start";
        m_startError = why;
        stop();
        return false;
    }
    return true;
}

std::optional<CCalculatorProcess::SAnswer> CCalculatorProcess::calculate(const std::string& expression,
                                                                         int timeLimitMs) {
    if (!ensureRunning())
        return std::nullopt;
    std::string request(1, char(CALCULATE));
    appendU32(request, uint32_t(timeLimitMs));
    appendText(request, expression);
    // One deadline spans all the reads of the reply: a limit of 2000 ms gives 2500 ms in total,
    // however many messages follow.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs + MARGIN_MS);

    SAnswer answer;
    char retire = 0;
    uint32_t count = 0;
    // The fields are read in the order they arrive: result, retire byte, message count, then the
    // messages. The first failure skips the rest.
    bool whole = sendAll(m_channel, request) && readText(m_channel, answer.result, deadline) &&
                 readExact(m_channel, &retire, 1, deadline) && readU32(m_channel, count, deadline);
    for (uint32_t i = 0; whole && i < count; ++i) {
        std::string message;
        whole = readText(m_channel, message, deadline);
        answer.messages.push_back(std::move(message));
    }
    if (!whole) {
        // Silent past the deadline means still working on it; an end before it, that it died
        // on the expression (its memory limit, a crash in the library).
        const bool late = Clock::now() >= deadline;
        // Called after `late` is settled, since the wait inside could carry a crash past the
        // deadline and make it look like a timeout.
        stop();
        answer = {late ? TIMED_OUT : TOO_COMPLEX, {}};
        return answer;
    }
    // The answer at hand is still good, so the replacement waits for the next request instead of
    // delaying this one.
    m_stale = retire != 0;
    return answer;
}

// False also stands for a process that could not be started or did not reply, not just for an
// unknown function.
bool CCalculatorProcess::functionActive(const std::string& name) {
    if (!ensureRunning())
        return false;
    std::string request(1, char(FUNCTION_ACTIVE));
    appendText(request, name);
    char active = 0;
    // Four margins make 2000 ms; there is no evaluation limit to add here.
    const auto deadline = Clock::now() + std::chrono::milliseconds(MARGIN_MS * 4);
    if (!sendAll(m_channel, request) || !readExact(m_channel, &active, 1, deadline)) {
        stop();
        return false;
    }
    return active != 0;
}
