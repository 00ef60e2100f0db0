#include "platform/util/CFileDescriptor.hpp"

#include <unistd.h>

namespace Zudorozid::OS {

CFileDescriptor::~CFileDescriptor() {
    reset();
}

CFileDescriptor& CFileDescriptor::operator=(CFileDescriptor&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

int CFileDescriptor::release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

void CFileDescriptor::reset(int fd) {
    if (m_fd >= 0)
        ::close(m_fd); // a failed close still releases the descriptor on Linux; nothing to retry
    m_fd = fd;
}

} // namespace Zudorozid::OS
