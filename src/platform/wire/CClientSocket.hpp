/*
 * Declares a client connection that serves two sides: applications use it through IClientSocket,
 * while the objects it creates are handed the same socket to send calls and allocate ids. Input
 * collects in m_in until whole frames can be taken from it, and m_handshakeDone decides which
 * frames are acceptable.
 */
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/util/CByteBuffer.hpp"
#include "platform/util/CFileDescriptor.hpp"
#include "platform/util/Result.hpp"
#include "platform/wire/IClientSocket.hpp"
#include "platform/wire/IConnection.hpp"

namespace Zarodezi {

class CClientSocket : public IClientSocket, public IConnection {
public:
    // Connects to `path` and greets the server.
    static Zudorozid::Result<Zudorozid::Memory::CSharedPointer<CClientSocket>> create(const std::string& path);
    ~CClientSocket() override;

    void addImplementation(Zudorozid::Memory::CSharedPointer<IProtocolClientImplementation> impl) override;
    bool waitForHandshake(int timeoutMs) override;
    Zudorozid::Memory::CSharedPointer<IProtocolSpec> getSpec(const std::string& name) override;
    Zudorozid::Memory::CSharedPointer<CObject>
    bindProtocol(const Zudorozid::Memory::CSharedPointer<IProtocolSpec>& spec, uint32_t version) override;
    bool dispatchEvents(bool block) override;
    Zudorozid::Memory::CSharedPointer<CObject> objectForId(uint32_t id) override;

    bool sendCall(CObject& object, const SMethod& method, uint32_t newId,
                  std::span<const Wire::CArgument> args) override;
    uint32_t allocateId() override;
    void adoptCreated(const std::string& objectType, uint32_t id) override;
    bool usable() const override { return !m_broken; }

private:
    CClientSocket() = default;

    // Reads what is there, waiting up to `timeoutMs` (-1: forever) for the first byte.
    bool fill(int timeoutMs);
    // Handles complete frames in the buffer; false on a malformed or fatal frame.
    bool processFrames(bool& handledAny);
    // Blocks until all bytes are sent; false means the connection is broken.
    bool writeAll(std::string_view bytes);
    void breakConnection();

    Zudorozid::OS::CFileDescriptor m_fd;
    Zudorozid::Memory::CByteBuffer m_in;
    // Never cleared once set: there is no reconnecting.
    bool m_broken = false;
    // The stream has ended, but m_in may still hold frames to dispatch, so this is separate from
    // m_broken.
    bool m_eof = false;
    bool m_handshakeDone = false;
    // Empty until the handshake, then the source for getSpec.
    std::vector<Wire::SRemoteProtocol> m_remote;
    std::vector<Zudorozid::Memory::CSharedPointer<IProtocolClientImplementation>> m_impls;
    std::vector<Zudorozid::Memory::CSharedPointer<IProtocolSpec>> m_boundSpecs;
    // Shares ownership of live objects by id; a destructor event removes its entry.
    std::map<uint32_t, Zudorozid::Memory::CSharedPointer<CObject>> m_objects;
    // Starts at 1 because allocateId returns 0 for failure.
    uint32_t m_nextId = 1;
};

} // namespace Zarodezi
