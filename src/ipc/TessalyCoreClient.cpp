/*
 * Implements the client end of the protocol on top of the wire library's objects. Requests go out
 * through call() on the wrapped object; events come in through listeners that the info wrapper
 * registers when it is built. Wire object and wrapper are linked by the object's data pointer, set
 * in the constructor and cleared in the destructor, so an event that arrives late finds null and
 * is dropped. The object an info wrapper needs comes from sendGetInfoObject().
 */
#include "ipc/TessalyCoreClient.hpp"

#include <span>
#include <string_view>

#include "platform/wire/IClientSocket.hpp"
#include "platform/wire/IConnection.hpp"

using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::makeShared;

namespace {

// Hands event `event` to the wrapper's callback `slot` with the event's one argument, read
// by `read`; nothing happens once the wrapper is gone or while no callback is set.
template <typename Slot, typename Value>
void forwardEvent(Zarodezi::CObject& object, uint32_t event, Slot CCTessalyCoreInfoObject::*slot,
                  Value (Zarodezi::SMessage::*read)(size_t) const) {
    // The lambda holds only member pointers and looks the wrapper up at each event, so the
    // listener can outlive the wrapper without keeping a dangling address.
    object.listen(event, [slot, read](Zarodezi::CObject* o, const Zarodezi::SMessage& m) {
        auto* self = static_cast<CCTessalyCoreInfoObject*>(o->getData());
        if (!self)
            return;
        // The callback is copied out first, so it may replace itself or destroy the wrapper while
        // it runs.
        if (auto fn = self->*slot)
            fn(self, (m.*read)(0));
    });
}

} // namespace

CCTessalyCoreImpl::CCTessalyCoreImpl(uint32_t version) {
    auto manager = makeShared<Zarodezi::SClientObjectImplementation>();
    manager->objectName = TESSALY_CORE_MANAGER_NAME;
    manager->version = version;
    auto info = makeShared<Zarodezi::SClientObjectImplementation>();
    info->objectName = TESSALY_CORE_INFO_NAME;
    info->version = version;
    // Built once, so each implementation() call hands out the same two records.
    m_records = {manager, info};
}

CSharedPointer<Zarodezi::IProtocolSpec> CCTessalyCoreImpl::protocol() {
    return tessalyCoreSpec();
}

std::vector<CSharedPointer<Zarodezi::SClientObjectImplementation>> CCTessalyCoreImpl::implementation() {
    return m_records;
}

CCTessalyCoreManagerObject::CCTessalyCoreManagerObject(CSharedPointer<Zarodezi::CObject> object)
    : m_object(std::move(object)) {
    m_object->setData(this);
}

CCTessalyCoreManagerObject::~CCTessalyCoreManagerObject() {
    // The wire object is shared and can outlive this wrapper, so it must not keep the old address.
    m_object->setData(nullptr);
}

bool CCTessalyCoreManagerObject::sendSetVisibility(uint32_t mode) {
    // Only the presence of a result is tested, so an id of 0 still counts as success here, unlike
    // in sendGetInfoObject().
    return m_object->call(TESSALY_CORE_MANAGER_SET_VISIBILITY, {mode}).has_value();
}

bool CCTessalyCoreManagerObject::sendOpenWithOptions(const Zarodezi::Wire::CStringArrayView& options) {
    return m_object->call(TESSALY_CORE_MANAGER_OPEN_WITH_OPTIONS, {options}).has_value();
}

bool CCTessalyCoreManagerObject::sendSetFinder(const char* name) {
    // Null is sent as an empty string, since building a string_view from a null pointer is
    // undefined.
    return m_object->call(TESSALY_CORE_MANAGER_SET_FINDER, {std::string_view(name ? name : "")}).has_value();
}

CSharedPointer<Zarodezi::CObject> CCTessalyCoreManagerObject::sendGetInfoObject() {
    const auto id = m_object->call(TESSALY_CORE_MANAGER_GET_INFO_OBJECT);
    auto* socket = dynamic_cast<Zarodezi::IClientSocket*>(m_object->owner());
    // A failed call, an id of 0 or an owner that is not a client socket gives null; otherwise the
    // id is looked up in the owning socket.
    if (!id || *id == 0 || !socket)
        return nullptr;
    return socket->objectForId(*id);
}

bool CCTessalyCoreManagerObject::sendDestroy() {
    return m_object->call(TESSALY_CORE_MANAGER_DESTROY).has_value();
}

bool CCTessalyCoreManagerObject::sendSetOpening(const char* prompt, uint32_t lines, uint32_t flags) {
    return m_object->call(TESSALY_CORE_MANAGER_SET_OPENING, {std::string_view(prompt ? prompt : ""), lines, flags})
        .has_value();
}

bool CCTessalyCoreManagerObject::sendQuit() {
    return m_object->call(TESSALY_CORE_MANAGER_QUIT).has_value();
}

CCTessalyCoreInfoObject::CCTessalyCoreInfoObject(CSharedPointer<Zarodezi::CObject> object)
    : m_object(std::move(object)) {
    m_object->setData(this);
    // The reader must fit the parameter type the spec gives the event: u32 for events 0 and 2,
    // string for event 1.
    forwardEvent(*m_object, TESSALY_CORE_INFO_VISIBILITY_CHANGED, &CCTessalyCoreInfoObject::m_visibilityChanged,
                 &Zarodezi::SMessage::u32);
    forwardEvent(*m_object, TESSALY_CORE_INFO_SELECTED, &CCTessalyCoreInfoObject::m_selected,
                 &Zarodezi::SMessage::string);
    forwardEvent(*m_object, TESSALY_CORE_INFO_SELECTED_INDEX, &CCTessalyCoreInfoObject::m_selectedIndex,
                 &Zarodezi::SMessage::u32);
}

CCTessalyCoreInfoObject::~CCTessalyCoreInfoObject() {
    m_object->setData(nullptr);
}

void CCTessalyCoreInfoObject::setVisibilityChanged(std::function<void(CCTessalyCoreInfoObject*, uint32_t)> fn) {
    // Replaces the earlier callback; an empty function turns the event off again.
    m_visibilityChanged = std::move(fn);
}

void CCTessalyCoreInfoObject::setSelected(std::function<void(CCTessalyCoreInfoObject*, const char*)> fn) {
    m_selected = std::move(fn);
}

void CCTessalyCoreInfoObject::setSelectedIndex(std::function<void(CCTessalyCoreInfoObject*, uint32_t)> fn) {
    m_selectedIndex = std::move(fn);
}

bool CCTessalyCoreInfoObject::sendDestroy() {
    return m_object->call(TESSALY_CORE_INFO_DESTROY).has_value();
}
