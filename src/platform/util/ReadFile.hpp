#pragma once

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>

#include "platform/util/IFileCalls.hpp"
#include "platform/util/Result.hpp"

namespace Zudorozid::OS {

struct SReadFileOptions {
    // Larger files are refused, also one that grows past this while it is read.
    size_t maxBytes = SIZE_MAX;
    // Only the file's last bytes, up to this many, are read, and a larger file is not refused
    // (maxBytes does not apply): for files whose end is all that counts.
    size_t lastBytes = SIZE_MAX;
    // A relative `path` is taken relative to this directory.
    int dirFd = AT_FDCWD;
    // Null: the real system calls.
    IFileCalls* calls = nullptr;
};

// The whole content of the regular file at `path`. Opened without blocking, without becoming
// the controlling terminal and closed on exec, so a FIFO or a device put in a file's place
// neither stalls the caller nor streams into memory without end: anything but a regular file
// is refused once it is open. Interrupted and short reads are continued up to the end of the
// file; a read that fails part-way ends the file there (the text read so far is returned).
// Errors, each naming `path`: "cannot open P: <reason>" (code: errno), "P is not a regular
// file", "P is larger than N bytes".
Result<std::string> readRegularFile(const std::string& path, const SReadFileOptions& options = {});

} // namespace Zudorozid::OS
