#include "ipc/ClientRoad.hpp"

#include "core/Log.hpp"
#include "ipc/CClientIPCSocket.hpp"

int runClientRoad(const SStartOptions& options, const std::string& waylandDisplay) {
    CClientIPCSocket client(waylandDisplay);
    if (!client.connected()) {
        Log::log(Log::ERR, "Another instance is running, but its IPC socket is unavailable (probably starting up)");
        return 1;
    }
    Log::log(Log::TRACE, "Active instance already, opening launcher.");

    if (options.options.empty()) {
        const bool sent =
            client.sendFinder(options.finderName) && (options.toggle ? client.sendToggle() : client.sendOpen());
        if (!sent) {
            Log::log(Log::ERR, "Lost connection to the running instance");
            return 1;
        }
        return 0;
    }

    // Checked here so nothing half-sent reaches the instance.
    if (!CClientIPCSocket::optionsFit(options.options)) {
        Log::log(Log::ERR, "Option list too large for the running instance");
        return 1;
    }
    if (!client.sendOpenWithOptions(options.options)) {
        Log::log(Log::ERR, "Lost connection to the running instance");
        return 1;
    }
    return 0;
}
