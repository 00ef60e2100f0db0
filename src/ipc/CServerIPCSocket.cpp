#include "ipc/CServerIPCSocket.hpp"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/un.h>
#include <unistd.h>

#include "core/Log.hpp"
#include "ipc/SocketPath.hpp"
#include "ipc/WireLogging.hpp"
#include "platform/util/FreeMemory.hpp"

using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::CWeakPointer;
using Zudorozid::Memory::makeShared;

namespace {

// Takes every record that `matches` out of `records`. They are moved out first and released
// on return: a wrapper's destructor must not run inside erase_if.
template <typename T, typename F>
void removeRecords(std::vector<T>& records, F matches) {
    std::vector<T> removed;
    std::erase_if(records, [&](const T& record) {
        if (!matches(record))
            return false;
        removed.push_back(record);
        return true;
    });
}

// The socket file to remove when a termination signal ends the process; empty when none.
// A fixed buffer: the handler may only read what is already there.
char g_socketForSignals[sizeof(sockaddr_un::sun_path)] = {};

void removeSocketAndEnd(int sig) {
    if (g_socketForSignals[0])
        ::unlink(g_socketForSignals);
    // Then end as the signal would have ended us (the handler was reset on entry).
    ::raise(sig);
}

// SIGTERM (a service manager, kill) and SIGINT (Ctrl+C in the terminal that started us) end
// the instance without running its code; the socket file would stay behind for the next start
// to replace. A signal somebody chose to ignore stays ignored.
void removeSocketOnTerminationSignals(const std::string& path) {
    if (path.size() >= sizeof(g_socketForSignals))
        return;
    std::memcpy(g_socketForSignals, path.c_str(), path.size() + 1);
    for (const int sig : {SIGTERM, SIGINT}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = removeSocketAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
}

} // namespace

CServerIPCSocket::CServerIPCSocket(const std::string& waylandDisplay, SActions actions)
    : m_actions(std::move(actions)) {
    routeWireLog();
    const auto path = getSocketPath(waylandDisplay);
    if (!path)
        return;
    m_path = *path;
    // Replaces a socket left by an instance that died; the process lock says nobody owns it now.
    m_socket = Zarodezi::IServerSocket::open(m_path);
    if (!m_socket)
        return;
    m_impl = makeShared<CTessalyCoreImpl>(
        TESSALY_CORE_VERSION, [this](CSharedPointer<Zarodezi::CObject> object) { onBind(std::move(object)); });
    m_socket->addImplementation(m_impl);
    removeSocketOnTerminationSignals(m_path);
}

CServerIPCSocket::~CServerIPCSocket() {
    shutDown();
}

void CServerIPCSocket::shutDown() {
    m_socket.reset();
    // The instance ends (the compositor went away, or it was asked to quit): nobody is left to
    // answer on this path.
    if (!m_path.empty() && m_path == g_socketForSignals) {
        g_socketForSignals[0] = '\0';
        ::unlink(m_path.c_str());
    }
}

int CServerIPCSocket::eventFd() const {
    return m_socket ? m_socket->extractLoopFD() : -1;
}

void CServerIPCSocket::dispatch() {
    if (m_socket)
        m_socket->dispatchEvents(false);
}

CSharedPointer<IWindowControl> CServerIPCSocket::window() const {
    return m_actions.window ? m_actions.window() : nullptr;
}

void CServerIPCSocket::onBind(CSharedPointer<Zarodezi::CObject> object) {
    auto manager = makeShared<CTessalyCoreManagerObject>(object);
    SPeer peer;
    peer.manager = manager;
    m_peers.push_back(std::move(peer));
    const CWeakPointer<CTessalyCoreManagerObject> weak = manager;

    manager->setSetVisibility([this](CTessalyCoreManagerObject* self, uint32_t mode) { onSetVisibility(self, mode); });
    manager->setSetOpening([this](CTessalyCoreManagerObject* self, const char* prompt, uint32_t rows, uint32_t flags) {
        if (SPeer* peer = peerOf(self))
            peer->opening = {prompt ? prompt : "", rows, flags};
    });
    manager->setQuit([this](CTessalyCoreManagerObject*) {
        if (const auto window = this->window())
            window->quit();
    });
    manager->setOpenWithOptions(
        [this](CTessalyCoreManagerObject* self, const Zarodezi::Wire::CStringArrayView& options) {
            onOpenWithOptions(self, options);
        });
    manager->setSetFinder([this](CTessalyCoreManagerObject*, const char* name) {
        if (m_actions.setForcedFinder)
            m_actions.setForcedFinder(name ? name : "");
        const auto window = this->window();
        if (window && window->windowOpen())
            window->requeryCurrentText();
    });
    manager->setGetInfoObject([this, weak](CTessalyCoreManagerObject*, uint32_t id) { onGetInfoObject(weak, id); });
    manager->setDestroy([this](CTessalyCoreManagerObject* self) { removePeer(self); });

    const CTessalyCoreManagerObject* raw = manager.get();
    object->setOnDestroy([this, raw] { removePeer(raw); });
}

void CServerIPCSocket::applyOpening(SPeer& peer) {
    // Without one the window's own look stands: every closing puts it back.
    if (peer.opening.prompt.empty() && peer.opening.rows == 0) {
        peer.opening = {};
        return;
    }
    if (const auto window = this->window())
        window->setOpeningLook(peer.opening.prompt, peer.opening.rows);
    peer.opening = {};
}

void CServerIPCSocket::onSetVisibility(const CTessalyCoreManagerObject* sender, uint32_t mode) {
    const auto window = this->window();
    SPeer* peer = peerOf(sender);
    if (!window || !peer)
        return;
    const bool wanted = !peer->opening.prompt.empty() || peer->opening.rows != 0;
    switch (mode) {
        case TESSALY_CORE_VISIBILITY_TOGGLE: {
            const bool open = window->windowOpen();
            if (!open)
                applyOpening(*peer);
            window->setWindowOpen(!open);
            break;
        }
        case TESSALY_CORE_VISIBILITY_OPEN:
            // Only an opening gets the look; an open window keeps its own.
            if (wanted && !window->windowOpen())
                applyOpening(*peer);
            window->setWindowOpen(true);
            break;
        case TESSALY_CORE_VISIBILITY_CLOSE: window->setWindowOpen(false); break;
        default: break;
    }
    // Looked up again: the broadcasts of the change may have ended clients.
    if ((peer = peerOf(sender)))
        peer->opening = {};
}

void CServerIPCSocket::onOpenWithOptions(const CTessalyCoreManagerObject* sender,
                                         const Zarodezi::Wire::CStringArrayView& options) {
    SPeer* peer = peerOf(sender);
    if (!peer)
        return;
    peer->picker = true;
    // The picker shown so far loses the window: its wait ends without a choice.
    if (m_listOwner && m_listOwner != sender)
        for (const auto& info : infosOf(m_listOwner))
            info->sendVisibilityChanged(0);
    m_listOwner = sender;
    // Looked up again: the sends may have ended clients.
    if (!(peer = peerOf(sender)))
        return;
    peer->answerIndex = (peer->opening.flags & TESSALY_CORE_OPENING_ANSWER_INDEX) != 0;

    const auto window = this->window();
    const bool wasOpen = window && window->windowOpen();
    if (m_actions.showOptions)
        m_actions.showOptions(options);
    if (wasOpen) {
        window->startOver();
        applyOpening(*peer);
    } else if (window) {
        applyOpening(*peer);
        window->setWindowOpen(true);
    }
    // The previous list went with the rows the window just cleared; a big one leaves
    // megabytes of free heap behind.
    Zudorozid::Memory::returnFreeMemory();
}

void CServerIPCSocket::onGetInfoObject(const CWeakPointer<CTessalyCoreManagerObject>& weak, uint32_t id) {
    const auto manager = weak.lock();
    if (!manager)
        return;
    const auto parent = manager->getObject();
    auto object = m_socket->createObject(parent->owner(), parent, TESSALY_CORE_INFO_NAME, id);
    if (!object)
        return;
    auto info = makeShared<CTessalyCoreInfoObject>(object);
    m_infos.push_back({info, manager.get()});
    const CTessalyCoreInfoObject* raw = info.get();
    info->setDestroy([this](CTessalyCoreInfoObject* self) { removeInfo(self); });
    object->setOnDestroy([this, raw] { removeInfo(raw); });
}

CServerIPCSocket::SPeer* CServerIPCSocket::peerOf(const CTessalyCoreManagerObject* manager) {
    for (auto& peer : m_peers)
        if (peer.manager.get() == manager)
            return &peer;
    return nullptr;
}

void CServerIPCSocket::removePeer(const CTessalyCoreManagerObject* manager) {
    if (m_listOwner == manager)
        m_listOwner = nullptr;
    removeRecords(m_peers, [manager](const SPeer& peer) { return peer.manager.get() == manager; });
}

void CServerIPCSocket::removeInfo(const CTessalyCoreInfoObject* info) {
    removeRecords(m_infos, [info](const SInfo& record) { return record.info.get() == info; });
}

std::vector<CSharedPointer<CTessalyCoreInfoObject>>
CServerIPCSocket::infosOf(const CTessalyCoreManagerObject* peer) const {
    std::vector<CSharedPointer<CTessalyCoreInfoObject>> infos;
    for (const auto& record : m_infos)
        if (record.peer == peer)
            infos.push_back(record.info);
    return infos;
}

void CServerIPCSocket::broadcastVisibility(bool open) {
    if (!open)
        m_listOwner = nullptr;
    // Copied: a failed send may end a client and with it entries of the list.
    std::vector<CSharedPointer<CTessalyCoreInfoObject>> infos;
    for (const auto& record : m_infos)
        infos.push_back(record.info);
    for (const auto& info : infos)
        info->sendVisibilityChanged(open ? 1 : 0);
}

void CServerIPCSocket::broadcastSelection(std::string_view value, std::optional<uint32_t> listPosition) {
    // Pickers hear only a pick of their own list; everyone else hears every pick.
    struct SRecipient {
        CSharedPointer<CTessalyCoreInfoObject> info;
        bool withIndex;
    };
    std::vector<SRecipient> recipients;
    for (const auto& record : m_infos) {
        const SPeer* peer = peerOf(record.peer);
        const bool picker = peer && peer->picker;
        const bool owner = listPosition && record.peer == m_listOwner;
        if (!picker || owner)
            recipients.push_back({record.info, owner && peer->answerIndex});
    }
    for (const auto& r : recipients) {
        if (r.withIndex)
            r.info->sendSelectedIndex(*listPosition);
        r.info->sendSelected(value);
    }
}
