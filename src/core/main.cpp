// The executable: command line, dmenu input, the per-display lock, then one of two roads.
// It is built from the light base code alone; the first-instance road loads the instance library
// (finders, toolkit, heavy dependencies) with dlopen, so a later start that only talks to the
// running instance never pays for them.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/CInstanceStarter.hpp"
#include "core/ColdPickerRoad.hpp"
#include "core/CommandLine.hpp"
#include "core/FirstInstance.hpp"
#include "core/InstanceStart.hpp"
#include "core/Log.hpp"
#include "core/StartupSteps.hpp"
#include "ipc/CClientIPCSocket.hpp"
#include "ipc/ClientRoad.hpp"
#include "platform/util/CProcLock.hpp"
#include "platform/util/CProcess.hpp"

namespace {

// The instance library's entry: the first instance, or --check-config.
int runFirstInstanceEntry(const SStartOptions& options, const std::string& waylandDisplay) {
    const auto entry = loadFirstInstanceEntry();
    if (!entry)
        return 1;
    std::vector<const char*> optionPointers;
    const SInstanceStart start = makeInstanceStart(options, waylandDisplay, optionPointers);
    return entry(&start);
}

// --quit: asks the running instance to end, then waits (as long as a start waits for its
// greeting) until its lock is free, so a start right after finds none.
int quitRunningInstance(Zudorozid::OS::CProcLock& lock, const std::string& waylandDisplay) {
    if (const int status = runQuitRoad(waylandDisplay))
        return status;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(CClientIPCSocket::handshakeLimitMs());
    while (!lock.obtain(Zudorozid::OS::PROC_LOCK_NONBLOCKING)) {
        if (clock::now() >= deadline) {
            Log::log(Log::ERR, "The running instance did not end");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    lock.release();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    SStartOptions options;
    // Set only for us by a picker that started us; programs we start must not inherit it.
    if (const char* notify = std::getenv(CInstanceStarter::NOTIFY_READY_ENV)) {
        options.notifyReady = std::string_view(notify) == "1";
        ::unsetenv(CInstanceStarter::NOTIFY_READY_ENV);
    }
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const auto exitStatus = parseCommandLine(args, options))
        return *exitStatus;

    if (options.dmenu) {
        Log::log(Log::TRACE, "Parsing stdin for dmenu mode");
        auto read = readDmenuOptions(STDIN_FILENO);
        if (!read) {
            Log::log(Log::ERR, "{}", read.error().message);
            return 1;
        }
        options.dmenuOptions = std::move(read).value();
        Log::log(Log::TRACE, "Read {} options from stdin", options.dmenuOptions.size());
    }

    // Needs neither a compositor nor an instance: only the file the instance would read.
    if (options.checkConfig)
        return runFirstInstanceEntry(options, "");

    const char* displayEnv = std::getenv("WAYLAND_DISPLAY");
    const std::string waylandDisplay = displayEnv ? displayEnv : "";

    Zudorozid::OS::CProcLock lock("tessaly", {{"WAYLAND_DISPLAY", waylandDisplay}});
    const auto locked = lock.obtain(Zudorozid::OS::PROC_LOCK_NONBLOCKING);

    if (!locked && locked.error == Zudorozid::OS::PROC_LOCK_ERROR_HELD_BY_OTHER_PROCESS)
        return options.quit ? quitRunningInstance(lock, waylandDisplay) : runClientRoad(options, waylandDisplay);

    if (!locked) {
        Log::log(Log::ERR, "Failed to obtain process lock: {}", procLockErrorReason(locked.error));
        return 1;
    }

    if (options.quit) {
        Log::log(Log::ERR, "No instance is running on this display");
        return 1;
    }

    // A picker does not become the instance: it would never exit, and its caller would wait
    // for ever. It starts one in the background and asks it like any later start.
    if (isPicker(options)) {
        lock.release();
        return runColdPickerRoad(options, waylandDisplay);
    }

    Log::log(Log::TRACE, "Process lock obtained, starting the first instance");

    // Before any thread exists (the instance library starts its worker while loading), so that
    // every thread inherits the mask and SIGCHLD only reaches the loop's signalfd.
    Zudorozid::OS::CProcess::blockChildSignal();
    // A reader that goes away must not kill the long-running instance; a failed write is
    // dropped instead.
    std::signal(SIGPIPE, SIG_IGN);
    options.launchOutputFd = silenceStandardError();

    return runFirstInstanceEntry(options, waylandDisplay);
}
