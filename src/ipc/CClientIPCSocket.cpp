/*
 * Connects a later start to the running instance and carries its requests there. The constructor
 * goes from socket path to handshake to a bound manager object, and a failure at any step leaves
 * `m_manager` null, which every send checks first. Most sends write one request and return. An
 * option list also gets an info object, whose callbacks print the answer and set `m_done` while
 * `sendOptionList` dispatches events. An opening's look must be sent before the request that opens
 * the window, because the server keeps it for the next opening only.
 */
#include "ipc/CClientIPCSocket.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/Log.hpp"
#include "ipc/SocketPath.hpp"
#include "ipc/WireLogging.hpp"
#include "platform/wire/WireFormat.hpp"

using Zudorozid::Memory::makeShared;

CClientIPCSocket::CClientIPCSocket(const std::string& waylandDisplay, int handshakeTimeoutMs) {
    routeWireLog();
    const auto path = getSocketPath(waylandDisplay);
    if (!path)
        return;
    m_socket = Zarodezi::IClientSocket::open(*path);
    if (!m_socket)
        return;
    m_impl = makeShared<CCTessalyCoreImpl>(TESSALY_CORE_VERSION);
    m_socket->addImplementation(m_impl);
    if (!m_socket->waitForHandshake(handshakeTimeoutMs))
        return;
    const auto spec = m_socket->getSpec(m_impl->protocol()->specName());
    if (!spec)
        return;
    // An instance of an older build offers an older version: speak that one.
    m_version = std::min(TESSALY_CORE_VERSION, spec->specVer());
    // Both ends must speak the same version: if this build knew 2 and the instance offered 1, 1 is
    // bound, and `sendOpening` and `sendQuit` then refuse.
    const auto object = m_socket->bindProtocol(spec, m_version);
    if (!object)
        return;
    m_manager = makeShared<CCTessalyCoreManagerObject>(object);
    m_connected = true;
}

int CClientIPCSocket::handshakeLimitMs() {
    const char* scale = std::getenv("TESSALY_TEST_TIMEOUT_SCALE");
    const double factor = scale ? std::atof(scale) : 0.0;
    // Written as a negation so that NaN fails too. Unset, unreadable, zero or negative scales and
    // those above 100 give the plain 3000 ms; "2.5" gives 7500.
    if (!(factor > 0.0) || factor > 100.0)
        return HANDSHAKE_TIMEOUT_MS;
    return static_cast<int>(HANDSHAKE_TIMEOUT_MS * factor);
}

bool CClientIPCSocket::sendOpen() {
    return m_manager && m_manager->sendSetVisibility(TESSALY_CORE_VISIBILITY_OPEN);
}

bool CClientIPCSocket::sendToggle() {
    // The instance flips the state its window has when the request arrives, so this side needn't
    // know it.
    return m_manager && m_manager->sendSetVisibility(TESSALY_CORE_VISIBILITY_TOGGLE);
}

bool CClientIPCSocket::sendClose() {
    return m_manager && m_manager->sendSetVisibility(TESSALY_CORE_VISIBILITY_CLOSE);
}

bool CClientIPCSocket::sendOpening(const std::string& prompt, uint32_t rows, bool answerIndex) {
    if (!m_manager || m_version < 2)
        return false;
    return m_manager->sendSetOpening(prompt.c_str(), rows,
                                     answerIndex ? uint32_t{TESSALY_CORE_OPENING_ANSWER_INDEX} : 0u);
}

bool CClientIPCSocket::sendQuit() {
    // The version is tested before the call, so an instance below version 2 is sent nothing.
    return m_manager && m_version >= 2 && m_manager->sendQuit();
}

bool CClientIPCSocket::sendFinder(const std::string& name) {
    return m_manager && m_manager->sendSetFinder(name.c_str());
}

bool CClientIPCSocket::optionsFit(const std::vector<std::string>& options) {
    if (options.size() > Zarodezi::Wire::MAX_ARRAY)
        return false;
    // Frame header, object and method, the array's tags and count.
    size_t total = Zarodezi::Wire::HEADER_SIZE + 8 + 2 + 4;
    for (const std::string& option : options) {
        // Sent as a C string, so only the part before a NUL byte counts.
        const size_t len = ::strnlen(option.c_str(), option.size());
        if (len > Zarodezi::Wire::MAX_STRING)
            return false;
        // Each string costs four bytes besides its text: "ab" and "c" add 6 and 5.
        total += 4 + len;
    }
    return total - 4 <= Zarodezi::Wire::MAX_MESSAGE;
}

// Here the encoded bytes already hold the cost of each string, so only the single lengths need a
// loop.
bool CClientIPCSocket::optionsFit(const Zarodezi::Wire::CEncodedStrings& options) {
    if (options.size() > Zarodezi::Wire::MAX_ARRAY)
        return false;
    for (const std::string_view option : options)
        if (option.size() > Zarodezi::Wire::MAX_STRING)
            return false;
    // Frame header, object and method, the array's tags and count, then the strings as they are.
    const size_t total = Zarodezi::Wire::HEADER_SIZE + 8 + 2 + 4 + options.view().bytes().size();
    return total - 4 <= Zarodezi::Wire::MAX_MESSAGE;
}

bool CClientIPCSocket::sendOpenWithOptions(const std::vector<std::string>& options, bool printIndex) {
    // The encoded temporary lives until the call returns, which covers the whole wait.
    return sendOptionList(Zarodezi::Wire::CEncodedStrings::fromCStrings(options), printIndex);
}

bool CClientIPCSocket::sendOptionList(const Zarodezi::Wire::CEncodedStrings& options, bool printIndex) {
    if (!m_manager)
        return false;

    // Requested before the list goes out, so that the answer has an object to arrive on.
    const auto object = m_manager->sendGetInfoObject();
    if (!object)
        return false;
    m_info = makeShared<CCTessalyCoreInfoObject>(object);
    m_info->setVisibilityChanged([this](CCTessalyCoreInfoObject*, uint32_t value) {
        if (value != 0 || m_done)
            return;
        m_done = true;
        Log::writeLine("Exited without selection");
    });
    // `options` is held by reference and searched when the answer comes, so the caller's list must
    // outlive the wait.
    m_info->setSelected([this, printIndex, &options](CCTessalyCoreInfoObject*, const char* value) {
        if (!printIndex) {
            Log::writeLine(value ? value : "");
            m_done = true;
            return;
        }
        // The place came first (selected_index); only an instance that cannot tell it leaves
        // it to us, and then the first option with that text is the best answer there is.
        if (m_done)
            return;
        // For the list "a", "b", "a" a pick of "a" prints 0. A text not in the list prints -1,
        // which still counts as an answer.
        const auto at = std::find(options.begin(), options.end(), std::string_view(value ? value : ""));
        Log::writeLine(at == options.end() ? std::string("-1") : std::to_string(std::distance(options.begin(), at)));
        m_done = true;
    });
    m_info->setSelectedIndex([this, printIndex](CCTessalyCoreInfoObject*, uint32_t index) {
        if (!printIndex || m_done)
            return;
        // Setting `m_done` here keeps the selected text that follows from printing a second line.
        Log::writeLine(std::to_string(index));
        m_done = true;
    });

    if (!m_manager->sendOpenWithOptions(options.view()))
        return false;
    while (!m_done) {
        if (!m_socket->dispatchEvents(true))
            break;
    }
    // Stays true if the connection ended after the answer was printed.
    return m_done;
}
