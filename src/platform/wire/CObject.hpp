#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/util/Memory.hpp"
#include "platform/wire/IProtocolObjectSpec.hpp"
#include "platform/wire/WireFormat.hpp"

namespace Zarodezi {

class IConnection;

// Arguments as a listener sees them; strings live only for the duration of the call.
struct SMessage {
    uint32_t newId = 0;
    const std::vector<Wire::SArg>* args = nullptr;

    uint32_t u32(size_t i) const { return (*args)[i].u32; }
    const char* string(size_t i) const { return (*args)[i].str; }
    // Null on the server, which keeps arrays in their wire form: use strings() there.
    const char* const* array(size_t i) const { return (*args)[i].array; }
    const Wire::CStringArrayView& strings(size_t i) const { return (*args)[i].strings; }
    uint32_t count(size_t i) const { return (*args)[i].count; }
};

// One protocol object on one connection. The outgoing direction is c2s on a client and s2c
// on the server.
class CObject {
public:
    using FListener = std::function<void(CObject* self, const SMessage& message)>;

    CObject(IConnection* owner, Zudorozid::Memory::CSharedPointer<IProtocolObjectSpec> spec, uint32_t id,
            bool serverSide);
    ~CObject();

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    uint32_t id() const { return m_id; }
    const std::string& objectName() const { return m_name; }
    const IProtocolObjectSpec& spec() const { return *m_spec; }

    // Sends method `method` at once. Gives the new object's id for a method that creates one,
    // 0 for others, nothing when the call could not be sent.
    std::optional<uint32_t> call(uint32_t method, std::initializer_list<Wire::CArgument> args = {});
    std::optional<uint32_t> call(uint32_t method, std::span<const Wire::CArgument> args);

    // Replaces the listener of incoming method `method`.
    void listen(uint32_t method, FListener fn);

    void setData(void* data) { m_data = data; }
    void* getData() const { return m_data; }

    // Runs once when the object goes away: destroyed by a destructor call or its connection gone.
    void setOnDestroy(std::function<void()> fn) { m_onDestroy = std::move(fn); }

    // The server's client record, or the client socket. Null once the connection is gone.
    IConnection* owner() const { return m_owner; }

    // For the connection: run an incoming message and mark the end of life.
    void dispatchIncoming(uint32_t method, const SMessage& message);
    void markDestroyed();
    // The connection is gone; calls fail from now on.
    void detach() { m_owner = nullptr; }
    // The connection is gone with all its objects: each is destroyed and detached. The map is
    // emptied first, so destroy handlers that run meanwhile find nothing in it.
    static void detachAll(std::map<uint32_t, Zudorozid::Memory::CSharedPointer<CObject>>& objects);

private:
    IConnection* m_owner = nullptr;
    Zudorozid::Memory::CSharedPointer<IProtocolObjectSpec> m_spec;
    uint32_t m_id = 0;
    bool m_serverSide = false;
    std::string m_name;
    std::vector<FListener> m_listeners;
    void* m_data = nullptr;
    std::function<void()> m_onDestroy;
    bool m_destroyed = false;
};

} // namespace Zarodezi
