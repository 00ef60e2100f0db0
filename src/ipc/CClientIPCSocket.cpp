#include "ipc/CClientIPCSocket.hpp"

#include <cstdlib>
#include <cstring>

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
    const auto object = m_socket->bindProtocol(spec, TESSALY_CORE_VERSION);
    if (!object)
        return;
    m_manager = makeShared<CCTessalyCoreManagerObject>(object);
    m_connected = true;
}

int CClientIPCSocket::handshakeLimitMs() {
    const char* scale = std::getenv("TESSALY_TEST_TIMEOUT_SCALE");
    const double factor = scale ? std::atof(scale) : 0.0;
    if (!(factor > 0.0) || factor > 100.0)
        return HANDSHAKE_TIMEOUT_MS;
    return static_cast<int>(HANDSHAKE_TIMEOUT_MS * factor);
}

bool CClientIPCSocket::sendOpen() {
    return m_manager && m_manager->sendSetVisibility(TESSALY_CORE_VISIBILITY_OPEN);
}

bool CClientIPCSocket::sendToggle() {
    return m_manager && m_manager->sendSetVisibility(TESSALY_CORE_VISIBILITY_TOGGLE);
}

bool CClientIPCSocket::sendClose() {
    return m_manager && m_manager->sendSetVisibility(TESSALY_CORE_VISIBILITY_CLOSE);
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
        total += 4 + len;
    }
    return total - 4 <= Zarodezi::Wire::MAX_MESSAGE;
}

bool CClientIPCSocket::sendOpenWithOptions(const std::vector<std::string>& options) {
    if (!m_manager)
        return false;
    std::vector<const char*> pointers;
    pointers.reserve(options.size());
    for (const std::string& option : options)
        pointers.push_back(option.c_str());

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
    m_info->setSelected([this](CCTessalyCoreInfoObject*, const char* value) {
        Log::writeLine(value ? value : "");
        m_done = true;
    });

    if (!m_manager->sendOpenWithOptions(pointers))
        return false;
    while (!m_done) {
        if (!m_socket->dispatchEvents(true))
            break;
    }
    return m_done;
}
