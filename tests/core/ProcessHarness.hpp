#pragma once

// Helpers for tests that run the real binary: a private temporary folder, and a child
// process with its own environment, standard input and captured output. Every wait has a
// timeout; a child still alive at destruction is killed and reaped.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/CTempDir.hpp"

extern char** environ;

namespace TestSupport {

// A private temporary folder (see CTempDir) whose path is a string, as the child processes'
// environments want it.
class CTempDir {
public:
    const std::string& path() const { return m_path; }
    // Creates (with parents, mode 0700) and returns path()/relative.
    std::string makeDir(const std::string& relative) const {
        const std::string dir = m_path + "/" + relative;
        std::filesystem::create_directories(dir);
        ::chmod(dir.c_str(), 0700);
        return dir;
    }

private:
    ::CTempDir m_dir;
    std::string m_path = m_dir.path().string();
};

struct SRunResult {
    int exitCode = -1;  // exit status, or -1 when the child was killed by a signal
    int termSignal = 0; // the signal that ended it, 0 when it exited
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Environment for a child: PATH and the sanitizers' options of this process, plus `vars`.
inline std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& vars) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e;
        if (entry.starts_with("PATH=") || entry.starts_with("ASAN_OPTIONS=") || entry.starts_with("UBSAN_OPTIONS=") ||
            entry.starts_with("TSAN_OPTIONS=") || entry.starts_with("LSAN_OPTIONS="))
            env.emplace_back(entry);
    }
    for (const auto& [key, value] : vars)
        env.push_back(key + "=" + value);
    return env;
}

class CChildProcess {
public:
    // Starts `program` with `args`; `env` is the whole environment. Standard input is a pipe
    // fed with `input` and then closed; standard output and error are captured.
    CChildProcess(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::string& input = "") {
        int inPipe[2], outPipe[2], errPipe[2];
        if (::pipe2(inPipe, O_CLOEXEC) || ::pipe2(outPipe, O_CLOEXEC) || ::pipe2(errPipe, O_CLOEXEC))
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

        std::vector<std::string> argStrings = {program};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envCopy = env;
        for (auto& e : envCopy)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(inPipe[0]);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        m_out = outPipe[0];
        m_err = errPipe[0];
        // Small inputs fit in the pipe; the child reads them whenever it wants.
        std::string_view rest = input;
        while (!rest.empty()) {
            const ssize_t n = ::write(inPipe[1], rest.data(), rest.size());
            if (n <= 0)
                break;
            rest.remove_prefix(static_cast<size_t>(n));
        }
        ::close(inPipe[1]);
        if (m_pid > 0)
            m_pidFd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    }

    ~CChildProcess() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            int status;
            ::waitpid(m_pid, &status, 0);
        }
        for (int fd : {m_out, m_err, m_pidFd})
            if (fd >= 0)
                ::close(fd);
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    const std::string& out() const { return m_result.out; }

    // Reads standard output until it contains `text`; false on timeout or end of output.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_result.out.find(text) == std::string::npos) {
            if (!pump(deadline, false))
                return m_result.out.find(text) != std::string::npos;
        }
        return true;
    }

    void signal(int sig) const {
        if (m_pid > 0 && !m_reaped)
            ::kill(m_pid, sig);
    }

    // Waits for the child to end, collecting its output. On timeout the child is killed and
    // `timedOut` is set.
    SRunResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!m_reaped && m_pid > 0) {
            if (!pump(deadline, true)) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    m_result.timedOut = true;
                    ::kill(m_pid, SIGKILL);
                }
                if (!m_reaped)
                    reap(0);
            }
        }
        // Whatever output is left (the write ends are closed once the child is gone, unless
        // a grandchild still holds them; a short bound keeps this finite).
        const auto drainDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (pump(drainDeadline, false)) {
        }
        return m_result;
    }

private:
    // One poll round. Returns false when nothing more can come before the deadline (or, with
    // `untilExit`, when the child ended).
    bool pump(std::chrono::steady_clock::time_point deadline, bool untilExit) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fds[3];
        nfds_t count = 0;
        if (m_out >= 0)
            fds[count++] = {m_out, POLLIN, 0};
        if (m_err >= 0)
            fds[count++] = {m_err, POLLIN, 0};
        if (untilExit && m_pidFd >= 0 && !m_reaped)
            fds[count++] = {m_pidFd, POLLIN, 0};
        if (count == 0)
            return untilExit && !m_reaped && reap(0);
        const int rc = ::poll(fds, count, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR)
            return true;
        if (rc <= 0)
            return false;
        for (nfds_t i = 0; i < count; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == m_pidFd) {
                reap(0);
                return false;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
            int& fd = fds[i].fd == m_out ? m_out : m_err;
            std::string& sink = fds[i].fd == m_out ? m_result.out : m_result.err;
            if (n > 0) {
                sink.append(buffer, static_cast<size_t>(n));
            } else {
                ::close(fd);
                fd = -1;
            }
        }
        return true;
    }

    bool reap(int flags) {
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, flags);
        if (r != m_pid)
            return false;
        m_reaped = true;
        if (WIFEXITED(status))
            m_result.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            m_result.termSignal = WTERMSIG(status);
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    int m_pidFd = -1;
    bool m_reaped = false;
    SRunResult m_result;
};

// The built executable (ctest passes its path).
inline std::string tessalyBinary() {
    const char* bin = std::getenv("TESSALY_BIN");
    return bin ? bin : "";
}

// Runs the binary to its end with `args`, environment `vars` (plus PATH) and `input`.
inline SRunResult runTessaly(const std::vector<std::string>& args, const std::map<std::string, std::string>& vars,
                             const std::string& input = "") {
    CChildProcess child(tessalyBinary(), args, childEnvironment(vars), input);
    return child.wait();
}

} // namespace TestSupport
