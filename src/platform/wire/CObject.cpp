/*
 * Ties a protocol object to its connection: outgoing calls are checked and sent through the owner,
 * incoming ones run the listener stored under their method number. Which of the spec's two method
 * lists is outgoing depends on the side. Once an object is destroyed or detached, calls return
 * nothing; a destroyed one also ignores incoming messages.
 */
#include "platform/wire/CObject.hpp"

#include "platform/wire/IConnection.hpp"

namespace Zarodezi {

CObject::CObject(IConnection* owner, Zudorozid::Memory::CSharedPointer<IProtocolObjectSpec> spec, uint32_t id,
                 bool serverSide)
    : m_owner(owner), m_spec(std::move(spec)), m_id(id), m_serverSide(serverSide), m_name(m_spec->objectName()) {
    const auto& incoming = m_serverSide ? m_spec->c2s() : m_spec->s2c();
    m_listeners.resize(incoming.size());
}

CObject::~CObject() = default;

std::optional<uint32_t> CObject::call(uint32_t method, std::initializer_list<Wire::CArgument> args) {
    return call(method, std::span<const Wire::CArgument>(args.begin(), args.size()));
}

std::optional<uint32_t> CObject::call(uint32_t method, std::span<const Wire::CArgument> args) {
    if (m_destroyed || !m_owner || !m_owner->usable())
        return std::nullopt;
    const auto& outgoing = m_serverSide ? m_spec->s2c() : m_spec->c2s();
    if (method >= outgoing.size())
        return std::nullopt;
    const SMethod& m = outgoing[method];
    // Creating an object from the server side would need server-chosen ids, which no
    // protocol here uses; the client picks ids for what its calls create.
    uint32_t newId = 0;
    if (!m.returnsType.empty()) {
        if (m_serverSide)
            return std::nullopt;
        newId = m_owner->allocateId();
    }
    if (!m_owner->sendCall(*this, m, newId, args))
        return std::nullopt;
    // Done after the send, so a call that could not be sent registers no object under the new id.
    if (newId)
        m_owner->adoptCreated(m.returnsType, newId);
    if (m.isDestructor)
        markDestroyed();
    return newId;
}

void CObject::listen(uint32_t method, FListener fn) {
    // After markDestroyed the list is empty, so this does nothing.
    if (method < m_listeners.size())
        m_listeners[method] = std::move(fn);
}

void CObject::dispatchIncoming(uint32_t method, const SMessage& message) {
    if (m_destroyed || method >= m_listeners.size() || !m_listeners[method])
        return;
    // Copy: the listener may replace itself.
    FListener fn = m_listeners[method];
    fn(this, message);
}

void CObject::detachAll(std::map<uint32_t, Zudorozid::Memory::CSharedPointer<CObject>>& objects) {
    auto gone = std::move(objects);
    objects.clear();
    for (auto& [id, object] : gone) {
        object->markDestroyed();
        object->detach();
    }
}

void CObject::markDestroyed() {
    if (m_destroyed)
        return;
    // Set before the handler runs, so a call back into markDestroyed returns at once. The handler
    // is moved to a local so that replacing it from inside does not destroy the running function.
    m_destroyed = true;
    m_listeners.clear();
    auto fn = std::move(m_onDestroy);
    m_onDestroy = nullptr;
    if (fn)
        fn();
}

} // namespace Zarodezi
