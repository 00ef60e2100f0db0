#pragma once

// A real IPC server in a child process, with a fake window and recording actions. Everything
// the server does to the window, the finder and the query processor is reported as one line
// on a pipe, so tests can wait for it with a timeout instead of sleeping.

#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/wire/IServerSocket.hpp"

class CServerProcess {
public:
    // Starts the child and waits for it to be ready (or to report that it is not).
    // `uid`, when set, is taken by the child before it opens the socket.
    explicit CServerProcess(const std::string& display, int uid = -1, const Zarodezi::SServerLimits& limits = {});
    ~CServerProcess();

    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;

    bool ready() const { return m_ready; }

    // The next reported line, or "" after `timeoutMs`.
    std::string next(int timeoutMs = 5000);
    // Waits until `line` is reported; false on timeout or the end of the child.
    bool waitFor(const std::string& line, int timeoutMs = 5000);
    // Lines reported so far that nobody waited for yet; does not wait.
    std::vector<std::string> drain();

    // Commands the child understands: "pick <value>" (the user picks; the window then closes),
    // "bigpick <n>" (a pick of n bytes), "open", "close", "fds" (reports "fds <count>"),
    // "ping" (reports "pong" once all earlier work is done), "exhaust" (lowers the descriptor
    // limit and opens descriptors until none is left; reports "exhausted"), "release" (closes
    // them again; reports "released"), "cpu" (reports "cpu <milliseconds used so far>").
    void command(const std::string& line);

    // The child's standard output (its log lines) so far.
    std::string log() const;
    int countInLog(const std::string& needle) const;

    void kill();

private:
    pid_t m_pid = -1;
    int m_report = -1;
    int m_control = -1;
    std::string m_buffer;
    std::string m_logPath;
    bool m_ready = false;
};

// Temporary XDG_RUNTIME_DIR for one test, removed afterwards.
class CRuntimeDir {
public:
    CRuntimeDir();
    ~CRuntimeDir();
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_old;
    bool m_hadOld = false;
};

struct SChildResult {
    int status = -1; // exit status, or -1 when it did not end in time / was killed
    std::string out;
};

// Runs `fn` in a child with standard output captured; returns its exit status and output.
class CChild {
public:
    template <typename F>
    explicit CChild(F fn) {
        start();
        if (m_pid == 0)
            finish(fn());
    }
    ~CChild();
    SChildResult wait(int timeoutMs = 10000);
    pid_t pid() const { return m_pid; }

private:
    void start();
    [[noreturn]] void finish(int status);

    pid_t m_pid = -1;
    std::string m_outPath;
    bool m_waited = false;
};

int countOpenFds();
