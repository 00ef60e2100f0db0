/*
 * Declares what a server needs to accept the protocol, handle requests and send events.
 * CTessalyCoreImpl describes both object types and reports bound managers; a manager wrapper then
 * turns requests into handler calls, and an info wrapper sends events back. Handlers start out
 * empty, so they should be set right after wrapping an object, before its requests are read. Each
 * wrapper shares ownership of its wire object, while the object refers back by a plain pointer.
 */
#pragma once

// Server side of "tessaly_core": the implementation the server socket binds against and the
// wrappers of the two object types.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "ipc/TessalyCoreSpec.hpp"
#include "platform/wire/CObject.hpp"
#include "platform/wire/IProtocolServerImplementation.hpp"

class CTessalyCoreImpl : public Zarodezi::IProtocolServerImplementation {
public:
    using FBind = std::function<void(Zudorozid::Memory::CSharedPointer<Zarodezi::CObject>)>;

    // An empty bind is accepted; bound managers are then dropped without notice.
    CTessalyCoreImpl(uint32_t version, FBind bind);

    Zudorozid::Memory::CSharedPointer<Zarodezi::IProtocolSpec> protocol() override;
    std::vector<Zudorozid::Memory::CSharedPointer<Zarodezi::SServerObjectImplementation>> implementation() override;

private:
    std::vector<Zudorozid::Memory::CSharedPointer<Zarodezi::SServerObjectImplementation>> m_records;
};

class CTessalyCoreManagerObject {
public:
    // The object must not be null and should have no other wrapper, since this one takes over its
    // data pointer.
    explicit CTessalyCoreManagerObject(Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> object);
    ~CTessalyCoreManagerObject();

    // A copy would leave two wrappers behind one data pointer, and destroying either would cut off
    // both.
    CTessalyCoreManagerObject(const CTessalyCoreManagerObject&) = delete;
    CTessalyCoreManagerObject& operator=(const CTessalyCoreManagerObject&) = delete;

    // Handlers get the wrapper as first argument and may drop the last reference to it, but must
    // not use it after that.
    void setSetVisibility(std::function<void(CTessalyCoreManagerObject*, uint32_t)> fn);
    // The strings live only for the duration of the call.
    void
    setOpenWithOptions(std::function<void(CTessalyCoreManagerObject*, const Zarodezi::Wire::CStringArrayView&)> fn);
    // The text is read from the message, so copy it to keep it after the handler returns.
    void setSetFinder(std::function<void(CTessalyCoreManagerObject*, const char*)> fn);
    // The number is the id of the info object the client asked for.
    void setGetInfoObject(std::function<void(CTessalyCoreManagerObject*, uint32_t)> fn);
    // Runs on the client's destroy request, not when this wrapper is destroyed.
    void setDestroy(std::function<void(CTessalyCoreManagerObject*)> fn);
    // Prompt, row limit and flags.
    void setSetOpening(std::function<void(CTessalyCoreManagerObject*, const char*, uint32_t, uint32_t)> fn);
    void setQuit(std::function<void(CTessalyCoreManagerObject*)> fn);

    Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> getObject() const { return m_object; }

private:
    // Static, so that listeners need no wrapper pointer: it is fetched from the object for each
    // message and may be null by then.
    static void onMessage(uint32_t method, Zarodezi::CObject* object, const Zarodezi::SMessage& message);

    Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> m_object;
    std::function<void(CTessalyCoreManagerObject*, uint32_t)> m_setVisibility;
    std::function<void(CTessalyCoreManagerObject*, const Zarodezi::Wire::CStringArrayView&)> m_openWithOptions;
    std::function<void(CTessalyCoreManagerObject*, const char*)> m_setFinder;
    std::function<void(CTessalyCoreManagerObject*, uint32_t)> m_getInfoObject;
    std::function<void(CTessalyCoreManagerObject*)> m_destroy;
    std::function<void(CTessalyCoreManagerObject*, const char*, uint32_t, uint32_t)> m_setOpening;
    std::function<void(CTessalyCoreManagerObject*)> m_quit;
};

class CTessalyCoreInfoObject {
public:
    explicit CTessalyCoreInfoObject(Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> object);
    ~CTessalyCoreInfoObject();

    CTessalyCoreInfoObject(const CTessalyCoreInfoObject&) = delete;
    CTessalyCoreInfoObject& operator=(const CTessalyCoreInfoObject&) = delete;

    // The handler is where the owner can release this wrapper; it is the only request an info
    // object takes.
    void setDestroy(std::function<void(CTessalyCoreInfoObject*)> fn);

    // The sends return false when the event could not be written.
    bool sendVisibilityChanged(uint32_t visible);
    bool sendSelected(std::string_view value);
    bool sendSelectedIndex(uint32_t index);

    Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> getObject() const { return m_object; }

private:
    Zudorozid::Memory::CSharedPointer<Zarodezi::CObject> m_object;
    std::function<void(CTessalyCoreInfoObject*)> m_destroy;
};
