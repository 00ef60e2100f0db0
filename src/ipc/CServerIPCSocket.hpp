#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/TessalyCoreServer.hpp"
#include "platform/util/Memory.hpp"
#include "platform/wire/IServerSocket.hpp"

// The first instance's end of the IPC socket: turns requests into window, finder and query
// actions, and reports the window's state and the user's picks to every info object.
class CServerIPCSocket {
public:
    // What the handlers do beyond the window. The defaults reach the option-list finder and the
    // query processor.
    struct SActions {
        // Replace the option list and send every query to it.
        std::function<void(const std::vector<const char*>&)> showOptions;
        std::function<void(const std::string&)> setForcedFinder;
    };
    static SActions defaultActions();

    explicit CServerIPCSocket(const std::string& waylandDisplay);
    // Ends the socket first: ending it ends every client's objects, which takes their wrappers
    // out of the lists below, so those must still exist.
    ~CServerIPCSocket();

    CServerIPCSocket(const CServerIPCSocket&) = delete;
    CServerIPCSocket& operator=(const CServerIPCSocket&) = delete;

    bool ready() const { return m_socket != nullptr; }
    const std::string& path() const { return m_path; }

    void broadcastVisibility(bool open);
    void broadcastSelection(std::string_view value);

    // Register with the event loop; when readable, call dispatch().
    int eventFd() const;
    // Handles every waiting message without blocking.
    void dispatch();

    void setActions(SActions actions) { m_actions = std::move(actions); }
    void setSocketLimits(const Zarodezi::SServerLimits& limits) {
        if (m_socket)
            m_socket->setLimits(limits);
    }

private:
    void onBind(Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> object);
    void onGetInfoObject(const Zudorozid::Memory::CWeakPointer<CTessalyCoreManagerObject>& manager, uint32_t id);

    Zudorozid::Memory::CSharedPointer<Zarodezi::IServerSocket> m_socket;
    Zudorozid::Memory::CSharedPointer<CTessalyCoreImpl> m_impl;
    std::string m_path;
    std::vector<Zudorozid::Memory::CSharedPointer<CTessalyCoreManagerObject>> m_managers;
    std::vector<Zudorozid::Memory::CSharedPointer<CTessalyCoreInfoObject>> m_infos;
    SActions m_actions = defaultActions();
};

inline Zudorozid::Memory::CSharedPointer<CServerIPCSocket> g_pIPCServer;
