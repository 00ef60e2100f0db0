#include "ipc/ClientRoad.hpp"

#include <chrono>
#include <optional>
#include <thread>

#include "core/Log.hpp"
#include "ipc/CClientIPCSocket.hpp"

namespace {

// How often a waiting picker looks for the instance's socket again.
constexpr auto RETRY_INTERVAL = std::chrono::milliseconds(5);

} // namespace

bool isPicker(const SStartOptions& options) {
    return options.dmenu || !options.options.empty();
}

int runClientRoad(const SStartOptions& options, const std::string& waylandDisplay) {
    return runClientRoad(options, waylandDisplay, CClientIPCSocket::handshakeLimitMs());
}

int runClientRoad(const SStartOptions& options, const std::string& waylandDisplay, int waitMs) {
    // An instance runs already: the start-up command of a session (run again on every reload
    // of the compositor's configuration) must not pop the panel up.
    if (!options.openOnStart && !isPicker(options)) {
        Log::log(Log::TRACE, "An instance is running already; nothing to do for --daemon");
        return 0;
    }

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(waitMs);
    std::optional<CClientIPCSocket> client;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        client.emplace(waylandDisplay, static_cast<int>(std::max<long>(left, 0)));
        if (client->connected() || !isPicker(options) || clock::now() + RETRY_INTERVAL >= deadline)
            break;
        std::this_thread::sleep_for(RETRY_INTERVAL);
    }
    if (!client->connected()) {
        Log::log(Log::ERR, "Another instance is running, but its IPC socket is unavailable (probably starting up)");
        return 1;
    }
    Log::log(Log::TRACE, "Active instance already, opening launcher.");

    // The look of this opening, and the kind of answer. An instance of an older build cannot
    // take them: it opens as it always does (and --index is worked out here).
    if (!options.prompt.empty() || options.lines != 0 || options.printIndex) {
        if (client->version() < 2)
            Log::log(Log::TRACE, "The running instance is too old for --prompt, --lines and --index");
        else if (!client->sendOpening(options.prompt, options.lines, options.printIndex)) {
            Log::log(Log::ERR, "Lost connection to the running instance");
            return 1;
        }
    }

    // With --dmenu, the lines of standard input take the place of any --options.
    const Zarodezi::Wire::CEncodedStrings fromArguments =
        options.dmenu ? Zarodezi::Wire::CEncodedStrings()
                      : Zarodezi::Wire::CEncodedStrings::fromCStrings(options.options);
    const Zarodezi::Wire::CEncodedStrings& list = options.dmenu ? options.dmenuOptions : fromArguments;
    if (list.empty()) {
        const bool sent =
            client->sendFinder(options.finderName) && (options.toggle ? client->sendToggle() : client->sendOpen());
        if (!sent) {
            Log::log(Log::ERR, "Lost connection to the running instance");
            return 1;
        }
        return 0;
    }

    // Checked here so nothing half-sent reaches the instance.
    if (!CClientIPCSocket::optionsFit(list)) {
        Log::log(Log::ERR, "Option list too large for the running instance");
        return 1;
    }
    if (!client->sendOptionList(list, options.printIndex)) {
        Log::log(Log::ERR, "Lost connection to the running instance");
        return 1;
    }
    return 0;
}

int runQuitRoad(const std::string& waylandDisplay) {
    CClientIPCSocket client(waylandDisplay);
    if (!client.connected()) {
        Log::log(Log::ERR, "Another instance is running, but its IPC socket is unavailable (probably starting up)");
        return 1;
    }
    if (client.version() < 2) {
        Log::log(Log::ERR, "The running instance is too old for --quit");
        return 1;
    }
    if (!client.sendQuit()) {
        Log::log(Log::ERR, "Lost connection to the running instance");
        return 1;
    }
    return 0;
}
