#include "core/ColdPickerRoad.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/wait.h>

#include "core/CInstanceStarter.hpp"
#include "core/Log.hpp"
#include "ipc/CClientIPCSocket.hpp"
#include "ipc/ClientRoad.hpp"

int runColdPickerRoad(const SStartOptions& options, const std::string& waylandDisplay) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(CClientIPCSocket::handshakeLimitMs());
    Log::log(Log::TRACE, "No instance is running, starting one in the background");

    CInstanceStarter starter;
    if (!starter.start()) {
        Log::log(Log::ERR, "Failed to start the instance: {}", std::strerror(starter.startError()));
        return 1;
    }
    if (starter.waitUntilReady(deadline) == CInstanceStarter::FAILED) {
        // The instance's own log lines say why; they are ours to show now.
        if (!starter.output().empty()) {
            if (!Log::quiet)
                Log::writeRaw(starter.output());
        } else if (WIFSIGNALED(starter.waitStatus())) {
            Log::log(Log::ERR, "The instance started for this picker was killed by signal {}",
                     WTERMSIG(starter.waitStatus()));
        } else {
            Log::log(Log::ERR, "The instance started for this picker exited with status {}",
                     WEXITSTATUS(starter.waitStatus()));
        }
        return 1;
    }
    // Ready, or another start's instance won the lock: either way one is coming up. With no
    // answer yet the client road keeps trying until the time is up and then says so.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    return runClientRoad(options, waylandDisplay, static_cast<int>(std::max<long>(left, 0)));
}
