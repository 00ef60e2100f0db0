#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/util/CFileDescriptor.hpp"

namespace Zudorozid::OS {

// Why obtain() failed. The values are fixed: callers map them to messages.
enum eProcLockError : uint8_t {
    PROC_LOCK_ERROR_UNKNOWN = 0,
    PROC_LOCK_ERROR_HELD_BY_THIS_PROCESS = 1,
    PROC_LOCK_ERROR_NO_RUNTIME_DIR = 2,
    PROC_LOCK_ERROR_HELD_BY_OTHER_PROCESS = 3,
    PROC_LOCK_ERROR_NO_PERMISSION = 4,
};

// obtain() flags.
enum eProcLockFlags : uint32_t {
    // Fail with PROC_LOCK_ERROR_HELD_BY_OTHER_PROCESS instead of waiting for the holder.
    PROC_LOCK_NONBLOCKING = 1,
};

// A per-user lock named by a lock name and a set of values (for example the display the
// instance serves). The lock is a file in XDG_RUNTIME_DIR whose name is derived from the lock
// name and a hash of the values, held with flock() for the object's lifetime. The kernel drops
// the flock when the holder dies however it dies, so a crashed holder never blocks the next
// start; the file itself is left in place and reused.
class CProcLock {
public:
    struct SResult {
        bool success = false;
        eProcLockError error = PROC_LOCK_ERROR_UNKNOWN;
        explicit operator bool() const { return success; }
    };

    CProcLock(std::string name, std::map<std::string, std::string> values);
    ~CProcLock();

    CProcLock(const CProcLock&) = delete;
    CProcLock& operator=(const CProcLock&) = delete;

    SResult obtain(uint32_t flags = PROC_LOCK_NONBLOCKING);
    bool held() const { return m_fd.isValid(); }
    // Lets go of the lock now instead of at destruction.
    void release();

    // The lock file's path for the current XDG_RUNTIME_DIR, or empty when it is unset or empty.
    std::string lockPath() const;

private:
    std::string m_name;
    std::map<std::string, std::string> m_values;
    std::string m_heldPath;
    CFileDescriptor m_fd;
};

} // namespace Zudorozid::OS
