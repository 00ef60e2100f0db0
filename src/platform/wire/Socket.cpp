#include "platform/wire/Socket.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Zarodezi::Socket {

using Zudorozid::Err;
using Zudorozid::Result;

namespace {

Result<sockaddr_un> addressOf(const std::string& path) {
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(addr.sun_path))
        return Err("socket path too long or empty");
    std::memcpy(addr.sun_path, path.data(), path.size());
    return addr;
}

Zudorozid::SError systemError(int code) {
    return Err(std::strerror(code), code);
}

Result<int> bindAndListen(const std::string& path) {
    const sockaddr_un addr = TRY(addressOf(path));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return systemError(errno);
    // The file is created by bind; a umask makes it 0600 from the first moment instead of
    // tightening it afterwards.
    const mode_t old = ::umask(0177);
    const int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    const int bindErrno = errno;
    ::umask(old);
    if (rc < 0 || ::listen(fd, 128) < 0) {
        const int code = rc < 0 ? bindErrno : errno;
        ::close(fd);
        return systemError(code);
    }
    return fd;
}

} // namespace

Result<int> listenAt(const std::string& path) {
    TRY(addressOf(path));
    // Bound and listening under a name of its own first, then renamed into place: whoever
    // finds the file (a script waiting for the instance) can connect at once, and a file left
    // by an instance that died is replaced in one step.
    const size_t slash = path.rfind('/');
    const std::string temporary =
        path.substr(0, slash + 1) + "." + path.substr(slash + 1) + "." + std::to_string(::getpid()) + ".new";
    if (!addressOf(temporary)) {
        // No room for a longer name: the file appears at bind, a moment before it listens.
        ::unlink(path.c_str());
        return bindAndListen(path);
    }
    ::unlink(temporary.c_str());
    const int fd = TRY(bindAndListen(temporary));
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        ::close(fd);
        return systemError(code);
    }
    return fd;
}

Result<int> connectTo(const std::string& path) {
    const sockaddr_un addr = TRY(addressOf(path));
    // Non-blocking from the start: a listener whose backlog is full (an instance that is not
    // accepting yet) gives EAGAIN at once instead of holding the start indefinitely.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return systemError(errno);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        const int code = errno;
        ::close(fd);
        return systemError(code);
    }
    return fd;
}

int acceptFrom(int listenFd) {
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && errno == EINTR)
            continue;
        return fd;
    }
}

bool peerTrusted(int fd, uid_t& uid) {
#if defined(__linux__)
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0 || len != sizeof(cred))
        return false;
    uid = cred.uid;
#else
    gid_t gid;
    if (::getpeereid(fd, &uid, &gid) < 0)
        return false;
#endif
    return uid == ::geteuid() || uid == 0;
}

ssize_t sendSome(int fd, const char* data, size_t len) {
    for (;;) {
        const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

ssize_t receiveSome(int fd, char* data, size_t len) {
    for (;;) {
        const ssize_t n = ::recv(fd, data, len, MSG_DONTWAIT);
        if (n > 0)
            return n;
        if (n == 0)
            return -1;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

ssize_t receiveAppend(int fd, Zudorozid::Memory::CByteBuffer& buffer) {
    // Straight into the buffer: its room is neither zeroed nor touched beyond what arrives.
    uint8_t* tail = buffer.reserveTail(READ_CHUNK);
    if (!tail)
        return -1;
    const ssize_t n = receiveSome(fd, reinterpret_cast<char*>(tail), READ_CHUNK);
    if (n > 0)
        buffer.commit(static_cast<size_t>(n));
    return n;
}

} // namespace Zarodezi::Socket
