#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/IWindowControl.hpp"
#include "ipc/TessalyCoreServer.hpp"
#include "platform/util/Memory.hpp"
#include "platform/wire/IServerSocket.hpp"

// The first instance's end of the IPC socket: turns requests into window, finder and query
// actions, and reports the window's state and the user's picks to the info objects.
//
// A client that sent an option list is a picker: it hears only the pick of its own list. The
// picker whose list is shown owns the window; a list from another client takes the window
// over, and the picker it replaces is told that the window closed for it. Clients that never
// sent a list hear every pick, as before.
class CServerIPCSocket {
public:
    // What the requests act on, handed in by whoever builds the server. Any of them may be
    // missing; a request then does the rest of its work without it.
    struct SActions {
        // The window, looked up at each request: the server is built before the window.
        std::function<Zudorozid::Memory::CSharedPointer<IWindowControl>()> window;
        // Replace the option list and send every query to it. The strings are valid during the
        // call only.
        std::function<void(const Zarodezi::Wire::CStringArrayView&)> showOptions;
        std::function<void(const std::string&)> setForcedFinder;
    };

    explicit CServerIPCSocket(const std::string& waylandDisplay, SActions actions = {});
    // Ends the socket first: ending it ends every client's objects, which takes their wrappers
    // out of the lists below, so those must still exist.
    ~CServerIPCSocket();

    CServerIPCSocket(const CServerIPCSocket&) = delete;
    CServerIPCSocket& operator=(const CServerIPCSocket&) = delete;

    // Closes the socket and removes its file, now rather than at the end of the process: the
    // lock is let go before that, and a new instance's socket may have the same path by then.
    void shutDown();

    bool ready() const { return m_socket != nullptr; }
    const std::string& path() const { return m_path; }

    void broadcastVisibility(bool open);
    // `listPosition` is the picked option's place in the option list shown, nothing when the
    // pick came from another finder.
    void broadcastSelection(std::string_view value, std::optional<uint32_t> listPosition = std::nullopt);

    // Register with the event loop; when readable, call dispatch().
    int eventFd() const;
    // Handles every waiting message without blocking.
    void dispatch();

    void setSocketLimits(const Zarodezi::SServerLimits& limits) {
        if (m_socket)
            m_socket->setLimits(limits);
    }

private:
    // What a client asked for its next opening of the window (set_opening).
    struct SOpening {
        std::string prompt;
        uint32_t rows = 0;
        uint32_t flags = 0;
    };
    struct SPeer {
        Zudorozid::Memory::CSharedPointer<CTessalyCoreManagerObject> manager;
        bool picker = false; // it has sent an option list
        SOpening opening;
        // Its list is shown and it wants the picked option's place (selected_index).
        bool answerIndex = false;
    };
    struct SInfo {
        Zudorozid::Memory::CSharedPointer<CTessalyCoreInfoObject> info;
        const CTessalyCoreManagerObject* peer = nullptr; // the manager it was made under
    };

    void onBind(Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> object);
    Zudorozid::Memory::CSharedPointer<IWindowControl> window() const;
    void onGetInfoObject(const Zudorozid::Memory::CWeakPointer<CTessalyCoreManagerObject>& manager, uint32_t id);
    void onOpenWithOptions(const CTessalyCoreManagerObject* sender, const Zarodezi::Wire::CStringArrayView& options);
    void onSetVisibility(const CTessalyCoreManagerObject* sender, uint32_t mode);
    // Hands the sender's opening to the window, and forgets it: it counts for one opening.
    void applyOpening(SPeer& peer);
    SPeer* peerOf(const CTessalyCoreManagerObject* manager);
    void removePeer(const CTessalyCoreManagerObject* manager);
    void removeInfo(const CTessalyCoreInfoObject* info);
    // The info objects that hear a pick or a closing meant for `peer`.
    std::vector<Zudorozid::Memory::CSharedPointer<CTessalyCoreInfoObject>>
    infosOf(const CTessalyCoreManagerObject* peer) const;

    Zudorozid::Memory::CSharedPointer<Zarodezi::IServerSocket> m_socket;
    Zudorozid::Memory::CSharedPointer<CTessalyCoreImpl> m_impl;
    std::string m_path;
    std::vector<SPeer> m_peers;
    std::vector<SInfo> m_infos;
    // The picker whose option list the window shows; null when none is shown.
    const CTessalyCoreManagerObject* m_listOwner = nullptr;
    SActions m_actions;
};

inline Zudorozid::Memory::CSharedPointer<CServerIPCSocket> g_pIPCServer;
