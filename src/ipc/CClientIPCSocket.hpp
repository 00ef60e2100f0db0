#pragma once

#include <string>
#include <vector>

#include "ipc/TessalyCoreClient.hpp"
#include "platform/util/Memory.hpp"
#include "platform/wire/CEncodedStrings.hpp"
#include "platform/wire/IClientSocket.hpp"

// A later start's connection to the running instance.
class CClientIPCSocket {
public:
    // How long a start waits for the running instance to greet it; past this it is taken to
    // be still starting up.
    static constexpr int HANDSHAKE_TIMEOUT_MS = 3000;
    // HANDSHAKE_TIMEOUT_MS stretched by TESSALY_TEST_TIMEOUT_SCALE (slow test builds).
    static int handshakeLimitMs();

    explicit CClientIPCSocket(const std::string& waylandDisplay, int handshakeTimeoutMs = HANDSHAKE_TIMEOUT_MS);

    bool connected() const { return m_connected; }

    // Each returns false when the request could not be written.
    bool sendOpen();
    bool sendToggle();
    bool sendClose();
    bool sendFinder(const std::string& name);
    // The prompt and row limit of this client's next opening, and whether a pick from its list
    // is answered with the option's place. False also when the instance is too old for it.
    bool sendOpening(const std::string& prompt, uint32_t rows, bool answerIndex);
    // Ends the running instance. False also when the instance is too old for it.
    bool sendQuit();
    // Sends the list and waits for the user's pick or the end of the wait, printing the
    // answer: the option, or with `printIndex` its place in the list (from 0). False when the
    // connection broke before an answer was printed.
    bool sendOpenWithOptions(const std::vector<std::string>& options, bool printIndex = false);

    // The protocol version spoken with the running instance (0 when not connected).
    uint32_t version() const { return m_version; }
    bool sendOptionList(const Zarodezi::Wire::CEncodedStrings& options, bool printIndex = false);

    // Whether the list fits in one message the running instance accepts.
    static bool optionsFit(const std::vector<std::string>& options);
    static bool optionsFit(const Zarodezi::Wire::CEncodedStrings& options);

private:
    bool m_connected = false;
    bool m_done = false;
    uint32_t m_version = 0;
    Zudorozid::Memory::CSharedPointer<Zarodezi::IClientSocket> m_socket;
    Zudorozid::Memory::CSharedPointer<CCTessalyCoreImpl> m_impl;
    Zudorozid::Memory::CSharedPointer<CCTessalyCoreManagerObject> m_manager;
    Zudorozid::Memory::CSharedPointer<CCTessalyCoreInfoObject> m_info;
};
