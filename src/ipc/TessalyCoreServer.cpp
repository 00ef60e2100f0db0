/*
 * Implements the server end of the protocol. CTessalyCoreImpl passes a newly bound manager object
 * to the bind callback, ready to be wrapped. The manager wrapper listens on each of its request
 * numbers and routes them through one static function, which finds the wrapper by the object's
 * data pointer and calls the matching handler with arguments read from the message. The info
 * wrapper mostly works the other way: it sends events and listens for a single request, destroy. A
 * request whose handler is not set is ignored.
 */
#include "ipc/TessalyCoreServer.hpp"

#include <string_view>

using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::makeShared;

CTessalyCoreImpl::CTessalyCoreImpl(uint32_t version, FBind bind) {
    auto manager = makeShared<Zarodezi::SServerObjectImplementation>();
    manager->objectName = TESSALY_CORE_MANAGER_NAME;
    manager->version = version;
    // The callback moves into the lambda and is tested at each bind, because calling an empty
    // std::function throws.
    manager->onBind = [bind = std::move(bind)](CSharedPointer<Zarodezi::CObject> object) {
        if (bind)
            bind(std::move(object));
    };
    // This record sets no onBind: a request for an info object shows up in the manager's
    // get_info_object handler instead.
    auto info = makeShared<Zarodezi::SServerObjectImplementation>();
    info->objectName = TESSALY_CORE_INFO_NAME;
    info->version = version;
    m_records = {manager, info};
}

CSharedPointer<Zarodezi::IProtocolSpec> CTessalyCoreImpl::protocol() {
    return tessalyCoreSpec();
}

std::vector<CSharedPointer<Zarodezi::SServerObjectImplementation>> CTessalyCoreImpl::implementation() {
    return m_records;
}

CTessalyCoreManagerObject::CTessalyCoreManagerObject(CSharedPointer<Zarodezi::CObject> object)
    : m_object(std::move(object)) {
    // Set before the listeners are added, so that they find the wrapper from the first message on.
    m_object->setData(this);
    // The loop relies on request numbers without gaps from 0 to QUIT, here 0 to 6; a request
    // numbered after QUIT needs a new bound. Each lambda captures its own copy of the number.
    for (uint32_t method = 0; method <= TESSALY_CORE_MANAGER_QUIT; ++method)
        m_object->listen(method,
                         [method](Zarodezi::CObject* o, const Zarodezi::SMessage& m) { onMessage(method, o, m); });
}

CTessalyCoreManagerObject::~CTessalyCoreManagerObject() {
    // The object may outlive its wrapper inside the connection; nothing may reach us then.
    m_object->setData(nullptr);
}

void CTessalyCoreManagerObject::onMessage(uint32_t method, Zarodezi::CObject* object,
                                          const Zarodezi::SMessage& message) {
    auto* self = static_cast<CTessalyCoreManagerObject*>(object->getData());
    if (!self)
        return;
    // Each handler is copied before it runs: it may drop the last reference to this wrapper.
    switch (method) {
        // The numbers given to the readers are argument positions, and the reader must fit the
        // type the spec lists at that position.
        case TESSALY_CORE_MANAGER_SET_VISIBILITY:
            if (auto fn = self->m_setVisibility)
                fn(self, message.u32(0));
            break;
        case TESSALY_CORE_MANAGER_OPEN_WITH_OPTIONS:
            if (auto fn = self->m_openWithOptions)
                fn(self, message.strings(0));
            break;
        case TESSALY_CORE_MANAGER_SET_FINDER:
            if (auto fn = self->m_setFinder)
                fn(self, message.string(0));
            break;
        // The request has no parameters; what the handler gets is the new object's id, carried by
        // the message itself.
        case TESSALY_CORE_MANAGER_GET_INFO_OBJECT:
            if (auto fn = self->m_getInfoObject)
                fn(self, message.newId);
            break;
        // The wrapper does not delete itself here; letting go of it is left to the handler.
        case TESSALY_CORE_MANAGER_DESTROY:
            if (auto fn = self->m_destroy)
                fn(self);
            break;
        case TESSALY_CORE_MANAGER_SET_OPENING:
            // Positions 0, 1 and 2 are the prompt, the row limit and the flags, in the order the
            // client sends them.
            if (auto fn = self->m_setOpening)
                fn(self, message.string(0), message.u32(1), message.u32(2));
            break;
        case TESSALY_CORE_MANAGER_QUIT:
            if (auto fn = self->m_quit)
                fn(self);
            break;
        // The constructor registers only 0 to 6, so its listeners do not get here.
        default: break;
    }
}

void CTessalyCoreManagerObject::setSetVisibility(std::function<void(CTessalyCoreManagerObject*, uint32_t)> fn) {
    // A handler may be replaced even from inside itself, since onMessage() calls a copy.
    m_setVisibility = std::move(fn);
}

void CTessalyCoreManagerObject::setOpenWithOptions(
    std::function<void(CTessalyCoreManagerObject*, const Zarodezi::Wire::CStringArrayView&)> fn) {
    m_openWithOptions = std::move(fn);
}

void CTessalyCoreManagerObject::setSetFinder(std::function<void(CTessalyCoreManagerObject*, const char*)> fn) {
    m_setFinder = std::move(fn);
}

void CTessalyCoreManagerObject::setGetInfoObject(std::function<void(CTessalyCoreManagerObject*, uint32_t)> fn) {
    m_getInfoObject = std::move(fn);
}

void CTessalyCoreManagerObject::setDestroy(std::function<void(CTessalyCoreManagerObject*)> fn) {
    m_destroy = std::move(fn);
}

void CTessalyCoreManagerObject::setSetOpening(
    std::function<void(CTessalyCoreManagerObject*, const char*, uint32_t, uint32_t)> fn) {
    m_setOpening = std::move(fn);
}

void CTessalyCoreManagerObject::setQuit(std::function<void(CTessalyCoreManagerObject*)> fn) {
    m_quit = std::move(fn);
}

CTessalyCoreInfoObject::CTessalyCoreInfoObject(CSharedPointer<Zarodezi::CObject> object) : m_object(std::move(object)) {
    m_object->setData(this);
    // The listener captures nothing and goes through the data pointer, so it does nothing once the
    // destructor has cleared it.
    m_object->listen(TESSALY_CORE_INFO_DESTROY, [](Zarodezi::CObject* o, const Zarodezi::SMessage&) {
        auto* self = static_cast<CTessalyCoreInfoObject*>(o->getData());
        if (!self)
            return;
        // Copied: the handler usually drops the last reference to this wrapper.
        if (auto fn = self->m_destroy)
            fn(self);
    });
}

CTessalyCoreInfoObject::~CTessalyCoreInfoObject() {
    m_object->setData(nullptr);
}

void CTessalyCoreInfoObject::setDestroy(std::function<void(CTessalyCoreInfoObject*)> fn) {
    m_destroy = std::move(fn);
}

bool CTessalyCoreInfoObject::sendVisibilityChanged(uint32_t visible) {
    // True means that call() gave a result; the value of that result is not looked at.
    return m_object->call(TESSALY_CORE_INFO_VISIBILITY_CHANGED, {visible}).has_value();
}

bool CTessalyCoreInfoObject::sendSelected(std::string_view value) {
    return m_object->call(TESSALY_CORE_INFO_SELECTED, {value}).has_value();
}

bool CTessalyCoreInfoObject::sendSelectedIndex(uint32_t index) {
    // The spec marks this event as new in version 2; a client asks for it with
    // TESSALY_CORE_OPENING_ANSWER_INDEX and expects it before selected.
    return m_object->call(TESSALY_CORE_INFO_SELECTED_INDEX, {index}).has_value();
}
