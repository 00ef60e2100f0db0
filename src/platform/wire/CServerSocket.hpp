#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/util/CByteBuffer.hpp"
#include "platform/util/CFileDescriptor.hpp"
#include "platform/util/Result.hpp"
#include "platform/wire/IServerSocket.hpp"
#include "platform/wire/WireFormat.hpp"

namespace Zarodezi {

class CServerSocket : public IServerSocket {
public:
    // Listens at `path` (the file must not exist).
    static Zudorozid::Result<Zudorozid::Memory::CSharedPointer<CServerSocket>> create(const std::string& path);
    ~CServerSocket() override;

    void addImplementation(Zudorozid::Memory::CSharedPointer<IProtocolServerImplementation> impl) override;
    void setLimits(const SServerLimits& limits) override { m_limits = limits; }
    int extractLoopFD() override { return m_epoll.get(); }
    void dispatchEvents(bool block) override;
    Zudorozid::Memory::CSharedPointer<CObject> createObject(IConnection* client,
                                                            const Zudorozid::Memory::CSharedPointer<CObject>& parent,
                                                            const std::string& objectType, uint32_t id) override;

private:
    struct SClient : IConnection {
        CServerSocket* server = nullptr;
        Zudorozid::OS::CFileDescriptor fd;
        Zudorozid::Memory::CByteBuffer in;
        std::string out;
        size_t outSent = 0;
        bool wantWrite = false;
        bool greeted = false;
        bool broken = false;
        // When the unfinished frame at the start of `in` began to arrive; unset without one.
        std::optional<std::chrono::steady_clock::time_point> frameStarted;
        std::map<uint32_t, Zudorozid::Memory::CSharedPointer<CObject>> objects;

        bool sendCall(CObject& object, const SMethod& method, uint32_t newId,
                      std::span<const Wire::CArgument> args) override;
        uint32_t allocateId() override { return 0; }
        void adoptCreated(const std::string&, uint32_t) override {}
        bool usable() const override { return !broken; }
    };

    CServerSocket() = default;

    void acceptClients();
    // Stops or resumes watching the listening socket.
    void watchListener(bool watch);
    // Drops clients whose frame is overdue, resumes a resting listener, and sets the timer
    // for whichever of those comes next.
    void checkTimes();
    size_t bufferedBytes() const;
    void readClient(SClient& client);
    // Handles one complete frame; an error when the client must go, saying why.
    Zudorozid::Result<void> handleFrame(SClient& client, const Wire::SFrame& frame);
    Zudorozid::Result<void> handleBind(SClient& client, std::span<const uint8_t> payload);
    Zudorozid::Result<void> handleCall(SClient& client, std::span<const uint8_t> payload);
    // Hands a big frame's buffer to the string arrays it carries when the frame is the last
    // thing buffered (the client's buffer is then empty).
    void adoptArrays(SClient& client, std::span<const uint8_t> payload, Wire::SCallArgs& args);
    void queue(SClient& client, const std::string& bytes);
    void flush(SClient& client);
    void updateInterest(SClient& client);
    // Marks the client for removal with one warning; it is removed at the end of dispatch.
    void drop(SClient& client, const std::string& why);
    void reapBroken();
    // Makes the event descriptor readable so the loop comes back to reap dropped clients.
    void wakeLoop();
    SClient* clientFor(IConnection* connection);
    Zudorozid::Memory::CSharedPointer<IProtocolObjectSpec> findObjectSpec(const std::string& name);
    Zudorozid::Result<void> idAcceptable(const SClient& client, uint32_t id) const;

    Zudorozid::OS::CFileDescriptor m_listen;
    Zudorozid::OS::CFileDescriptor m_epoll;
    Zudorozid::OS::CFileDescriptor m_wake;
    Zudorozid::OS::CFileDescriptor m_timer;
    SServerLimits m_limits;
    bool m_listening = true;
    std::chrono::steady_clock::time_point m_listenAgainAt;
    bool m_warnedFull = false;
    std::vector<Zudorozid::Memory::CSharedPointer<SClient>> m_clients;
    std::vector<Zudorozid::Memory::CSharedPointer<IProtocolServerImplementation>> m_impls;
};

} // namespace Zarodezi
