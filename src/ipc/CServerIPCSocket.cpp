#include "ipc/CServerIPCSocket.hpp"

#include <algorithm>
#include <unistd.h>

#include "core/Log.hpp"
#include "ipc/IWindowControl.hpp"
#include "ipc/SocketPath.hpp"
#include "ipc/WireLogging.hpp"
#include "platform/util/FreeMemory.hpp"

using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::CWeakPointer;
using Zudorozid::Memory::makeShared;

namespace {

// Takes `wrapper` out of `wrappers`. It is moved out first and released on return: its
// destructor must not run inside erase_if.
template <typename T>
void removeWrapper(std::vector<CSharedPointer<T>>& wrappers, const T* wrapper) {
    std::vector<CSharedPointer<T>> removed;
    std::erase_if(wrappers, [&](const CSharedPointer<T>& w) {
        if (w.get() != wrapper)
            return false;
        removed.push_back(w);
        return true;
    });
}

} // namespace

CServerIPCSocket::CServerIPCSocket(const std::string& waylandDisplay) {
    routeWireLog();
    const auto path = getSocketPath(waylandDisplay);
    if (!path)
        return;
    m_path = *path;
    // A socket left by an instance that died; the process lock says nobody owns it now.
    ::unlink(m_path.c_str());
    m_socket = Zarodezi::IServerSocket::open(m_path);
    if (!m_socket)
        return;
    m_impl = makeShared<CTessalyCoreImpl>(
        TESSALY_CORE_VERSION, [this](CSharedPointer<Zarodezi::CObject> object) { onBind(std::move(object)); });
    m_socket->addImplementation(m_impl);
}

CServerIPCSocket::~CServerIPCSocket() {
    m_socket.reset();
}

int CServerIPCSocket::eventFd() const {
    return m_socket ? m_socket->extractLoopFD() : -1;
}

void CServerIPCSocket::dispatch() {
    if (m_socket)
        m_socket->dispatchEvents(false);
}

void CServerIPCSocket::onBind(CSharedPointer<Zarodezi::CObject> object) {
    auto manager = makeShared<CTessalyCoreManagerObject>(object);
    m_managers.push_back(manager);
    const CWeakPointer<CTessalyCoreManagerObject> weak = manager;

    manager->setSetVisibility([](CTessalyCoreManagerObject*, uint32_t mode) {
        const auto window = g_pWindowControl.lock();
        if (!window)
            return;
        switch (mode) {
            case TESSALY_CORE_VISIBILITY_TOGGLE: window->setWindowOpen(!window->windowOpen()); break;
            case TESSALY_CORE_VISIBILITY_OPEN: window->setWindowOpen(true); break;
            case TESSALY_CORE_VISIBILITY_CLOSE: window->setWindowOpen(false); break;
            default: break;
        }
    });
    manager->setOpenWithOptions([this](CTessalyCoreManagerObject*, const std::vector<const char*>& options) {
        const auto window = g_pWindowControl.lock();
        // Someone is using the window already; the sender waits for what happens there.
        if (window && window->windowOpen())
            return;
        if (m_actions.showOptions)
            m_actions.showOptions(options);
        if (window)
            window->setWindowOpen(true);
        // The previous list went with the rows the window just cleared; a big one leaves
        // megabytes of free heap behind.
        Zudorozid::Memory::returnFreeMemory();
    });
    manager->setSetFinder([this](CTessalyCoreManagerObject*, const char* name) {
        if (m_actions.setForcedFinder)
            m_actions.setForcedFinder(name ? name : "");
        const auto window = g_pWindowControl.lock();
        if (window && window->windowOpen())
            window->requeryCurrentText();
    });
    manager->setGetInfoObject([this, weak](CTessalyCoreManagerObject*, uint32_t id) { onGetInfoObject(weak, id); });
    manager->setDestroy([this](CTessalyCoreManagerObject* self) { removeWrapper(m_managers, self); });

    const CTessalyCoreManagerObject* raw = manager.get();
    object->setOnDestroy([this, raw] { removeWrapper(m_managers, raw); });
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
    m_infos.push_back(info);
    const CTessalyCoreInfoObject* raw = info.get();
    info->setDestroy([this](CTessalyCoreInfoObject* self) { removeWrapper(m_infos, self); });
    object->setOnDestroy([this, raw] { removeWrapper(m_infos, raw); });
}

void CServerIPCSocket::broadcastVisibility(bool open) {
    const auto infos = m_infos;
    for (const auto& info : infos)
        info->sendVisibilityChanged(open ? 1 : 0);
}

void CServerIPCSocket::broadcastSelection(std::string_view value) {
    const auto infos = m_infos;
    for (const auto& info : infos)
        info->sendSelected(value);
}
