#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/util/CByteBuffer.hpp"
#include "platform/util/Result.hpp"

namespace Zarodezi::Socket {

// A non-blocking listening socket at `path`, created with mode 0600; the caller owns it. The
// file appears only once the socket listens, and replaces whatever file was at `path`.
Zudorozid::Result<int> listenAt(const std::string& path);
// A connected, non-blocking socket; the caller owns it.
Zudorozid::Result<int> connectTo(const std::string& path);
// A non-blocking accepted socket, or -1.
int acceptFrom(int listenFd);

// True when the peer runs as our own effective uid or as root. `uid` receives the peer's uid.
bool peerTrusted(int fd, uid_t& uid);

// Sends without blocking and without SIGPIPE. Returns bytes sent, 0 when the socket is full,
// -1 when the connection is unusable.
ssize_t sendSome(int fd, const char* data, size_t len);
// Reads without blocking. Returns bytes read, 0 when nothing waits, -1 on end of stream or error.
ssize_t receiveSome(int fd, char* data, size_t len);

// Most bytes receiveAppend reads at once.
constexpr size_t READ_CHUNK = 64u << 10;
// receiveSome of up to READ_CHUNK bytes, appended to `buffer`; the same results, and -1 when
// no memory is left for them.
ssize_t receiveAppend(int fd, Zudorozid::Memory::CByteBuffer& buffer);

} // namespace Zarodezi::Socket
