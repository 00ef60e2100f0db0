// Costs of the client road. Run from the build tree:
//   build-bench/bench/IPCBench
// The process benchmarks start the tessaly executable next to the benchmark's build tree
// (or the program named by TESSALY_CLIENT_BIN) while this process holds the instance lock, so
// it takes the client road against the server running here.
// Each benchmark reports the median and 90th percentile of single runs in microseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "FinderBenchSupport.hpp"
#include "finders/CIPCFinder.hpp"
#include "ipc/CClientIPCSocket.hpp"
#include "ipc/CServerIPCSocket.hpp"
#include "ipc/IWindowControl.hpp"
#include "platform/util/CProcLock.hpp"

extern char** environ;

namespace {

constexpr const char* DISPLAY = "wayland-bench";

uint64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000'000ull + uint64_t(ts.tv_nsec);
}

// Stands in for the window: records when each set_visibility reached the server.
class CBenchWindow : public IWindowControl {
public:
    CBenchWindow() : m_signal(eventfd(0, EFD_CLOEXEC)) {}
    ~CBenchWindow() override { close(m_signal); }
    void setWindowOpen(bool) override {
        m_lastNs = monotonicNs();
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_signal, &one, sizeof(one));
    }
    bool windowOpen() const override { return false; }
    void requeryCurrentText() override {}
    void startOver() override {}
    void setOpeningLook(const std::string&, uint32_t) override {}
    void quit() override {}

    // Waits for the next set_visibility; its arrival time, or 0 on timeout.
    uint64_t waitNext() {
        pollfd pfd{m_signal, POLLIN, 0};
        if (poll(&pfd, 1, 5000) != 1)
            return 0;
        uint64_t v;
        [[maybe_unused]] ssize_t n = read(m_signal, &v, sizeof(v));
        return m_lastNs.load();
    }

private:
    int m_signal;
    std::atomic<uint64_t> m_lastNs{0};
};

// A server on its own thread, in a private runtime directory.
class CBenchServer {
public:
    // `showOptions` runs on the server's thread when a list arrives.
    explicit CBenchServer(std::function<void(const Zudorozid::String::CStringArrayView&)> showOptions = {}) {
        char tmpl[] = "/tmp/tessaly-bench-XXXXXX";
        m_dir = mkdtemp(tmpl);
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        setenv("WAYLAND_DISPLAY", DISPLAY, 1);
        m_lock.obtain(Zudorozid::OS::PROC_LOCK_NONBLOCKING);
        m_window = Zudorozid::Memory::makeShared<CBenchWindow>();
        CServerIPCSocket::SActions actions;
        actions.window = [window = m_window]() -> Zudorozid::Memory::CSharedPointer<IWindowControl> { return window; };
        actions.showOptions = std::move(showOptions);
        m_server = Zudorozid::Memory::makeShared<CServerIPCSocket>(DISPLAY, actions);
        m_stop = eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] {
            for (;;) {
                pollfd fds[2] = {{m_server->eventFd(), POLLIN, 0}, {m_stop, POLLIN, 0}};
                poll(fds, 2, -1);
                if (fds[1].revents)
                    return;
                m_server->dispatch();
            }
        });
    }
    ~CBenchServer() {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_stop, &one, sizeof(one));
        m_thread.join();
        close(m_stop);
        m_server.reset();
        std::filesystem::remove_all(m_dir);
    }
    CBenchWindow& window() { return *m_window; }
    bool ready() const { return m_server->ready() && m_lock.held(); }

private:
    std::string m_dir;
    Zudorozid::OS::CProcLock m_lock{"tessaly", {{"WAYLAND_DISPLAY", DISPLAY}}};
    Zudorozid::Memory::CSharedPointer<CServerIPCSocket> m_server;
    Zudorozid::Memory::CSharedPointer<CBenchWindow> m_window;
    int m_stop = -1;
    std::thread m_thread;
};

void reportSamples(benchmark::State& state, std::vector<double>& us) {
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p90_us"] = us[us.size() * 9 / 10];
}

std::string clientBinary() {
    if (const char* bin = std::getenv("TESSALY_CLIENT_BIN"))
        return bin;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return {};
    self[n] = '\0';
    return (std::filesystem::path(self).parent_path().parent_path() / "src/tessaly").string();
}

pid_t spawn(const std::string& bin, const char* arg, const char* input = nullptr) {
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(bin.c_str()), const_cast<char*>(arg), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (input)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
    if (posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// connect, handshake, bind, set_finder + set_visibility, disconnect; client side, in process.
void BM_ConnectSendDisconnect(benchmark::State& state) {
    CBenchServer server;
    if (!server.ready()) {
        state.SkipWithError("server socket not ready");
        return;
    }
    std::vector<double> us;
    for (auto _ : state) {
        const uint64_t start = monotonicNs();
        {
            CClientIPCSocket client(DISPLAY);
            if (!client.connected() || !client.sendFinder("") || !client.sendOpen()) {
                state.SkipWithError("client road failed");
                return;
            }
        }
        us.push_back(double(monotonicNs() - start) / 1000.0);
        state.PauseTiming();
        server.window().waitNext();
        state.ResumeTiming();
    }
    reportSamples(state, us);
}
BENCHMARK(BM_ConnectSendDisconnect)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A whole client process: from just before spawning it to the server receiving set_visibility.
void BM_ClientProcessToSetVisibility(benchmark::State& state) {
    CBenchServer server;
    const std::string bin = clientBinary();
    if (!server.ready() || access(bin.c_str(), X_OK) != 0) {
        state.SkipWithError("server not ready or client binary missing");
        return;
    }
    std::vector<double> us;
    for (auto _ : state) {
        const uint64_t start = monotonicNs();
        const pid_t pid = spawn(bin, nullptr);
        const uint64_t arrived = server.window().waitNext();
        int status;
        waitpid(pid, &status, 0);
        if (pid < 0 || arrived == 0) {
            state.SkipWithError("client did not reach the server");
            return;
        }
        us.push_back(double(arrived - start) / 1000.0);
    }
    reportSamples(state, us);
}
BENCHMARK(BM_ClientProcessToSetVisibility)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What the dynamic loader and static initialisation cost the client: spawn to exit of
// "tessaly --version", which stops right after parsing its arguments.
void BM_ClientProcessLoadOnly(benchmark::State& state) {
    const std::string bin = clientBinary();
    if (access(bin.c_str(), X_OK) != 0) {
        state.SkipWithError("tessaly binary missing");
        return;
    }
    std::vector<double> us;
    for (auto _ : state) {
        const uint64_t start = monotonicNs();
        const pid_t pid = spawn(bin, "--version");
        int status;
        waitpid(pid, &status, 0);
        us.push_back(double(monotonicNs() - start) / 1000.0);
    }
    reportSamples(state, us);
}
BENCHMARK(BM_ClientProcessLoadOnly)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A big dmenu list on the whole client road: from spawning "tessaly --dmenu" with the list on
// its standard input (a file here, a pipe in the side-by-side harness) to the window being
// opened on it, after the server handed it to a real option finder. The list shown and the
// first ranking are not part of it. range(0): lines, like a file list.
void BM_DmenuListToOptionFinder(benchmark::State& state) {
    const auto lines = static_cast<size_t>(state.range(0));
    char path[] = "/tmp/tessaly-bench-list-XXXXXX";
    const int fd = mkstemp(path);
    {
        std::string text;
        for (const std::string& line : FinderBench::makePaths(lines))
            text += line + "\n";
        const bool written = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
        if (fd >= 0)
            close(fd);
        if (!written) {
            state.SkipWithError("cannot write the list");
            return;
        }
    }
    CIPCFinder finder;
    std::atomic<size_t> received{0};
    CBenchServer server([&](const Zudorozid::String::CStringArrayView& options) {
        finder.setOptions(options);
        received = options.size();
    });
    const std::string bin = clientBinary();
    if (!server.ready() || access(bin.c_str(), X_OK) != 0) {
        unlink(path);
        state.SkipWithError("server not ready or client binary missing");
        return;
    }
    std::vector<double> us;
    for (auto _ : state) {
        const uint64_t start = monotonicNs();
        const pid_t pid = spawn(bin, "--dmenu", path);
        const uint64_t shown = server.window().waitNext();
        // The picker waits for a pick that will not come.
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
        if (pid < 0 || shown == 0 || received != lines) {
            state.SkipWithError("the list did not reach the finder");
            break;
        }
        us.push_back(double(shown - start) / 1000.0);
    }
    unlink(path);
    reportSamples(state, us);
}
BENCHMARK(BM_DmenuListToOptionFinder)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor under both process figures: spawning and reaping a program that does nothing.
void BM_SpawnTrueBaseline(benchmark::State& state) {
    std::vector<double> us;
    for (auto _ : state) {
        const uint64_t start = monotonicNs();
        const pid_t pid = spawn("/bin/true", nullptr);
        int status;
        waitpid(pid, &status, 0);
        us.push_back(double(monotonicNs() - start) / 1000.0);
    }
    reportSamples(state, us);
}
BENCHMARK(BM_SpawnTrueBaseline)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
