#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Zudorozid::OS {

// A child program started without waiting for it. The child gets its own session, default
// signal dispositions, an empty signal mask and no descriptor of ours but 0, 1 and 2.
// Nothing unsafe runs between fork and exec (posix_spawn), so this may be used while other
// threads run. Children are reaped by reapChildren(), which the long-running instance calls
// when SIGCHLD arrives; only pids started here are waited for.
class CProcess {
public:
    CProcess(std::string program, std::vector<std::string> args);

    // The child reads exactly these bytes on its standard input, then end of file. They go
    // through an in-memory file, not the command line, so no size limit or option parsing of
    // the program applies, and nobody has to stay around to feed a pipe.
    void setStandardInput(std::string bytes);
    // Called with the child's wait status once it has ended, on the thread that reaps.
    using FExited = std::function<void(int waitStatus)>;
    void setOnExit(FExited onExit);

    // Starts the child. A program name without a slash is looked up in PATH.
    // Returns the child's pid, or -1 when it could not be started (startError() says why).
    pid_t runAsync();
    // The errno value of the last failed runAsync, 0 after a successful one.
    int startError() const { return m_startError; }

    // Where every child started from now on begins: its working directory (used when it is a
    // directory, else "/"; empty: ours) and the descriptor its standard output and error go to
    // (-1: ours, as they are). The caller keeps the descriptor open.
    static void setChildSurroundings(const std::string& directory, int outputFd);

    // Waits (without blocking) for every child started by runAsync that has ended.
    // Returns how many were reaped.
    static size_t reapChildren();
    // Number of started children not reaped yet.
    static size_t pendingChildren();

    // Blocks SIGCHLD in the calling thread; call on the main thread before any other thread
    // starts, so every thread inherits the mask and the signal is only seen by the signalfd.
    static void blockChildSignal();
    // A non-blocking signalfd for SIGCHLD, created on first use and kept for the process's
    // life. The loop calls reapChildren() (after draining it) when it is readable.
    static int childSignalFd();
    // Reads all pending records from childSignalFd() and reaps.
    static void onChildSignal();

private:
    std::string m_program;
    std::vector<std::string> m_args;
    std::string m_input;
    bool m_hasInput = false;
    FExited m_onExit;
    int m_startError = 0;
};

} // namespace Zudorozid::OS
