#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace Zudorozid::OS {

// The system calls the file reader makes, behind an interface so a test can hand in its own
// and make them fail, be interrupted or return less than asked. Each sets errno on failure,
// as the system call does.
class IFileCalls {
public:
    virtual ~IFileCalls() = default;
    virtual int openAt(int dirFd, const char* path, int flags) = 0;
    virtual int fstat(int fd, struct stat* st) = 0;
    virtual ssize_t read(int fd, void* buffer, size_t size) = 0;
    virtual int close(int fd) = 0;
    // Moves the read position to `offset` from the start; the real call unless overridden.
    virtual off_t seekTo(int fd, off_t offset);
};

// The real system calls.
IFileCalls& systemFileCalls();

} // namespace Zudorozid::OS
