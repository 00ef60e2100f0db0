/*
 * Declares what a client needs to offer the protocol, send requests and receive events.
 * CCTessalyCoreImpl supplies the spec and one record per object type, while each wrapper holds a
 * shared wire object and turns typed calls into messages on it. The info wrapper also passes
 * incoming events to its callbacks.
 */
#pragma once

// Client side of "tessaly_core": the implementation the client socket binds with and the
// wrappers of the two object types.

#include <cstdint>
#include <functional>
#include <vector>

#include "ipc/TessalyCoreSpec.hpp"
#include "platform/wire/CObject.hpp"
#include "platform/wire/IProtocolClientImplementation.hpp"

class CCTessalyCoreImpl : public Zarodezi::IProtocolClientImplementation {
public:
    // The one version given here applies to both object types.
    explicit CCTessalyCoreImpl(uint32_t version);

    Zudorozid::Memory::CSharedPointer<Zarodezi::IProtocolSpec> protocol() override;
    std::vector<Zudorozid::Memory::CSharedPointer<Zarodezi::SClientObjectImplementation>> implementation() override;

private:
    std::vector<Zudorozid::Memory::CSharedPointer<Zarodezi::SClientObjectImplementation>> m_records;
};

// Every send returns false when the request could not be written.
class CCTessalyCoreManagerObject {
public:
    // The object must not be null: the constructor writes its data pointer at once.
    explicit CCTessalyCoreManagerObject(Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> object);
    ~CCTessalyCoreManagerObject();

    // Not copyable, because the wire object's data pointer can name only one wrapper and the first
    // destructor would clear it for both.
    CCTessalyCoreManagerObject(const CCTessalyCoreManagerObject&) = delete;
    CCTessalyCoreManagerObject& operator=(const CCTessalyCoreManagerObject&) = delete;

    bool sendSetVisibility(uint32_t mode);
    bool sendOpenWithOptions(const Zarodezi::Wire::CStringArrayView& options);
    bool sendSetFinder(const char* name);
    // The new info object, or null when the request could not be sent.
    Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> sendGetInfoObject();
    bool sendDestroy();
    // Version 2.
    bool sendSetOpening(const char* prompt, uint32_t lines, uint32_t flags);
    // Also marked in the spec as new in version 2.
    bool sendQuit();

    Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> getObject() const { return m_object; }

private:
    Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> m_object;
};

class CCTessalyCoreInfoObject {
public:
    explicit CCTessalyCoreInfoObject(Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> object);
    ~CCTessalyCoreInfoObject();

    CCTessalyCoreInfoObject(const CCTessalyCoreInfoObject&) = delete;
    CCTessalyCoreInfoObject& operator=(const CCTessalyCoreInfoObject&) = delete;

    // An event that arrives before its callback is set is dropped, not stored.
    void setVisibilityChanged(std::function<void(CCTessalyCoreInfoObject*, uint32_t)> fn);
    // The text comes from the message being handled, so copy it to keep it beyond the callback.
    void setSelected(std::function<void(CCTessalyCoreInfoObject*, const char*)> fn);
    void setSelectedIndex(std::function<void(CCTessalyCoreInfoObject*, uint32_t)> fn);
    // Only sends the request; the wrapper and its callbacks stay until their owner drops them.
    bool sendDestroy();

    Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> getObject() const { return m_object; }

private:
    Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> m_object;
    std::function<void(CCTessalyCoreInfoObject*, uint32_t)> m_visibilityChanged;
    std::function<void(CCTessalyCoreInfoObject*, const char*)> m_selected;
    std::function<void(CCTessalyCoreInfoObject*, uint32_t)> m_selectedIndex;
};
