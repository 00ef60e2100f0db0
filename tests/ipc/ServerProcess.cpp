/*
 * Forks a process that runs an IPC server around a fake window and lets the test drive it through
 * two pipes. Commands travel down one pipe as lines, and the child's poll loop reports events on
 * the other, which the parent buffers and hands out in order. The child's standard output goes to
 * a temporary file that can be searched. The rest supplies a throwaway runtime directory and runs
 * a function in a child with its output and exit status captured. The children are forked without
 * exec, so they must end in _exit instead of returning into the test program.
 */
#include "ServerProcess.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Log.hpp"
#include "ipc/CServerIPCSocket.hpp"
#include "ipc/IWindowControl.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A pipe may accept only part of the text, so the loop resumes at `done`. An interrupted write is
// retried; any other failure drops the rest without telling the caller.
void writeAllFd(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Keeps the report to one short line however long the list is: ten options give "options 10", the
// first eight in brackets, then "..." and the tenth.
std::string describeOptions(const std::vector<std::string>& options) {
    std::string out = "options " + std::to_string(options.size());
    for (size_t i = 0; i < options.size() && i < 8; ++i)
        out += std::string(" [") + options[i] + "]";
    if (options.size() > 8)
        out += std::string(" ... [") + options.back() + "]";
    return out;
}

// Stands in for the real window by turning calls into report lines. Only the open state is kept,
// because the server asks for it.
class CFakeWindow : public IWindowControl {
public:
    explicit CFakeWindow(int report) : m_report(report) {}

    void setWindowOpen(bool open) override {
        // A repeated request is silent: it neither reports nor broadcasts, so a test sees one line
        // per real change.
        if (open == m_open)
            return;
        m_open = open;
        report(open ? "open" : "close");
        // Needs g_pIPCServer to be set, which holds because serverMain creates the server before
        // it handles any command or client.
        g_pIPCServer->broadcastVisibility(open);
    }
    bool windowOpen() const override {
        report("asked");
        return m_open;
    }
    void requeryCurrentText() override { report("requery"); }
    void startOver() override { report("start over"); }
    void setOpeningLook(const std::string& prompt, uint32_t rows) override {
        report("look [" + prompt + "] " + std::to_string(rows));
    }
    void quit() override { report("quit"); }

    // The newline ends the message for CServerProcess::next(), so text that itself contains a
    // newline arrives as several lines.
    void report(const std::string& line) const { writeAllFd(m_report, line + "\n"); }

private:
    int m_report;
    bool m_open = false;
};

long cpuMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Each part is cut to whole milliseconds before the sum: 1 s and 250999 us count as 1250.
    const auto ms = [](const timeval& t) { return long(t.tv_sec) * 1000 + long(t.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The child's whole life. It never returns, since the caller's stack belongs to a copy of the test
// program. The exit status tells where it stopped: 3 for a failed change of user, 4 for a failed
// poll, 0 otherwise.
[[noreturn]] void serverMain(const std::string& display, int uid, const Zarodezi::SServerLimits& limits, int report,
                             int control) {
    signal(SIGPIPE, SIG_DFL); // the server must not depend on it being ignored
    // The group goes first, because after setuid the process may no longer have the right to
    // change it. The same number serves as user and group.
    if (uid >= 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
        _exit(3);
    auto window = Zudorozid::Memory::makeShared<CFakeWindow>(report);
    CServerIPCSocket::SActions actions;
    actions.window = [window]() -> Zudorozid::Memory::CSharedPointer<IWindowControl> { return window; };
    // The list shown, so that "pick" can tell where its option stands.
    auto shown = std::make_shared<std::vector<std::string>>();
    actions.showOptions = [window, shown](const Zarodezi::Wire::CStringArrayView& options) {
        shown->assign(options.begin(), options.end());
        window->report(describeOptions(*shown));
    };
    actions.setForcedFinder = [window](const std::string& name) { window->report("finder " + name); };
    g_pIPCServer = Zudorozid::Memory::makeShared<CServerIPCSocket>(display, actions);
    g_pIPCServer->setSocketLimits(limits);
    std::vector<int> fillers;
    // This is the first line the parent reads, and its constructor compares it with "ready", so
    // nothing may be reported before it.
    window->report(g_pIPCServer->ready() ? "ready" : "not ready");
    if (!g_pIPCServer->ready())
        _exit(0);

    std::string buffer;
    for (;;) {
        // Waits without a timeout on both the server and the command pipe, so an idle child uses
        // no CPU time and does not distort the "cpu" report.
        pollfd fds[2] = {{g_pIPCServer->eventFd(), POLLIN, 0}, {control, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            _exit(4);
        }
        if (fds[0].revents & POLLIN)
            g_pIPCServer->dispatch();
        // POLLHUP counts too: when the parent has closed its end, the pipe may signal only that,
        // and the read below must still run to see the end of file.
        if (!(fds[1].revents & (POLLIN | POLLHUP)))
            continue;
        // Commands observe the server after everything already on its sockets was handled.
        for (int i = 0; i < 1000; ++i) {
            // A zero timeout only asks whether work is pending. The cap of 1000 rounds keeps
            // steady client traffic from holding off the commands for good.
            pollfd ev{g_pIPCServer->eventFd(), POLLIN, 0};
            if (::poll(&ev, 1, 0) <= 0)
                break;
            g_pIPCServer->dispatch();
        }
        char chunk[4096];
        const ssize_t n = ::read(control, chunk, sizeof(chunk));
        // End of file means the test process closed the pipe or died, so the child goes away with
        // it.
        if (n <= 0)
            _exit(0);
        buffer.append(chunk, size_t(n));
        size_t nl;
        // One read may bring several commands or only part of one. An unfinished line stays in the
        // buffer until its newline arrives.
        while ((nl = buffer.find('\n')) != std::string::npos) {
            const std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            if (line.rfind("pick ", 0) == 0) {
                // An option of the list shown (its first place), as the option-list finder's rows
                // report it.
                const std::string value = line.substr(5);
                const auto at = std::find(shown->begin(), shown->end(), value);
                // Stays empty when the value is not in the list shown, and the selection is then
                // broadcast without a place. With "a", "b", "b" shown, picking "b" gives 1.
                std::optional<uint32_t> position;
                if (at != shown->end())
                    position = static_cast<uint32_t>(at - shown->begin());
                g_pIPCServer->broadcastSelection(value, position);
                window->setWindowOpen(false);
            } else if (line.rfind("pickother ", 0) == 0) {
                // A result of another finder.
                g_pIPCServer->broadcastSelection(line.substr(10));
                window->setWindowOpen(false);
            } else if (line.rfind("bigpick ", 0) == 0) {
                // As an option of the list shown, so that its picker hears it too.
                g_pIPCServer->broadcastSelection(std::string(std::stoul(line.substr(8)), 'x'), 0);
                window->report("picked");
            } else if (line == "open") {
                window->setWindowOpen(true);
            } else if (line == "close") {
                window->setWindowOpen(false);
            } else if (line == "fds") {
                window->report("fds " + std::to_string(countOpenFds()));
            } else if (line == "ping") {
                window->report("pong");
            } else if (line == "exhaust") {
                rlimit limit{};
                ::getrlimit(RLIMIT_NOFILE, &limit);
                // Leaves room for a few more descriptors, which the loop below then uses up.
                // Counting needs a free descriptor itself, so it comes before the limit is
                // lowered. Only the soft limit changes.
                limit.rlim_cur = rlim_t(countOpenFds() + 8);
                ::setrlimit(RLIMIT_NOFILE, &limit);
                for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                    fillers.push_back(fd);
                window->report("exhausted");
            } else if (line == "release") {
                // Frees the descriptors but leaves the lowered limit in place.
                for (const int fd : fillers)
                    ::close(fd);
                fillers.clear();
                window->report("released");
            } else if (line == "cpu") {
                window->report("cpu " + std::to_string(cpuMilliseconds()));
            }
        }
    }
}

} // namespace

// Counts the entries of /proc/self/fd, leaving out "." and "..". Returns -1 when the directory
// cannot be opened, for instance when no descriptor is free.
int countOpenFds() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.')
            ++count;
    ::closedir(dir);
    return count - 1; // the directory's own descriptor
}

CServerProcess::CServerProcess(const std::string& display, int uid, const Zarodezi::SServerLimits& limits) {
    char logPath[] = "/tmp/tessaly-server-log-XXXXXX";
    const int logFd = ::mkstemp(logPath);
    m_logPath = logPath;
    if (uid >= 0)
        ::fchown(logFd, uid, uid);
    int report[2], control[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(control, O_CLOEXEC) != 0)
        std::abort();
    // Text still buffered here would be copied by fork and could be printed twice.
    std::fflush(stdout);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(logFd, STDOUT_FILENO);
        ::close(report[0]);
        ::close(control[1]);
        Log::verbose = false;
        serverMain(display, uid, limits, report[1], control[0]);
    }
    ::close(logFd);
    ::close(report[1]);
    ::close(control[0]);
    // The parent has closed its copies of the child's ends. If it kept the writing end of the
    // report pipe, next() would never see end of file after the child dies.
    m_report = report[0];
    m_control = control[1];
    // A child that exits early closes the pipe, so this returns "" at once instead of using up the
    // ten seconds.
    const std::string first = next(10000);
    m_ready = first == "ready";
}

CServerProcess::~CServerProcess() {
    kill();
    if (m_report >= 0)
        ::close(m_report);
    if (m_control >= 0)
        ::close(m_control);
    ::unlink(m_logPath.c_str());
}

void CServerProcess::kill() {
    // Makes a second call harmless, and keeps 0 or -1 from reaching ::kill, where they stand for
    // whole groups of processes.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

// Serves buffered lines first, so a line that came along with an earlier read is not lost. An
// empty result means a timeout or the end of the child.
std::string CServerProcess::next(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return line;
        }
        // Worked out anew each round, so partial lines and interrupted polls cannot stretch the
        // total wait beyond the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return "";
        pollfd pfd{m_report, POLLIN, 0};
        if (::poll(&pfd, 1, int(left)) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(m_report, chunk, sizeof(chunk));
        if (n <= 0)
            return "";
        m_buffer.append(chunk, size_t(n));
    }
}

// Lines read before the match are thrown away, so waiting for events in another order than they
// were reported fails.
bool CServerProcess::waitFor(const std::string& line, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        const std::string got = next(int(left));
        if (got == line)
            return true;
        if (got.empty())
            return false;
    }
}

std::vector<std::string> CServerProcess::drain() {
    std::vector<std::string> lines;
    for (std::string l = next(0); !l.empty(); l = next(0))
        lines.push_back(l);
    return lines;
}

void CServerProcess::command(const std::string& line) {
    writeAllFd(m_control, line + "\n");
}

std::string CServerProcess::log() const {
    return readFile(m_logPath);
}

int CServerProcess::countInLog(const std::string& needle) const {
    const std::string text = log();
    int count = 0;
    // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
        ++count;
    return count;
}

CRuntimeDir::CRuntimeDir() {
    char tmpl[] = "/tmp/tessaly-run-XXXXXX";
    m_path = ::mkdtemp(tmpl);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
        // Tells a variable that was unset from one that was set but empty, so the destructor can
        // restore either state.
        m_hadOld = true;
        m_old = old;
    }
    ::setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
}

CRuntimeDir::~CRuntimeDir() {
    std::error_code ec;
    // The error code form does not throw on a failed removal, which a destructor must not let out.
    std::filesystem::remove_all(m_path, ec);
    if (m_hadOld)
        ::setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

// Returns in both processes. The constructor tells them apart by m_pid, which is 0 in the child,
// and there goes on to run the function and finish().
void CChild::start() {
    char outPath[] = "/tmp/tessaly-child-out-XXXXXX";
    const int fd = ::mkstemp(outPath);
    m_outPath = outPath;
    std::fflush(stdout);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
        return;
    }
    ::close(fd);
}

void CChild::finish(int status) {
    // _exit does not flush stdio, so output still buffered would be missing from the file. It also
    // skips destructors, so the child does not delete the file that the parent will read.
    std::fflush(stdout);
    _exit(status);
}

CChild::~CChild() {
    if (!m_waited && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status;
        ::waitpid(m_pid, &status, 0);
    }
    ::unlink(m_outPath.c_str());
}

SChildResult CChild::wait(int timeoutMs) {
    SChildResult result;
    int status = -1;
    // A pidfd becomes readable when the process ends, which gives a wait with a timeout. If it
    // cannot be opened, the child is killed at once and reported as -1.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    pollfd pfd{pidfd, POLLIN, 0};
    if (pidfd >= 0 && ::poll(&pfd, 1, timeoutMs) == 1) {
        ::waitpid(m_pid, &status, 0);
    } else {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        status = -1;
    }
    if (pidfd >= 0)
        ::close(pidfd);
    // The process has been reaped and its pid may be reused, so the destructor must not signal it.
    m_waited = true;
    // A child ended by a signal keeps the default status of -1, the same as one that ran out of
    // time.
    if (status != -1 && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.out = readFile(m_outPath);
    return result;
}
