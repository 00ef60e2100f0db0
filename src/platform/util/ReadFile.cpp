#include "platform/util/ReadFile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <unistd.h>

namespace Zudorozid::OS {

namespace {

class CSystemFileCalls : public IFileCalls {
public:
    int openAt(int dirFd, const char* path, int flags) override { return ::openat(dirFd, path, flags); }
    int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
    ssize_t read(int fd, void* buffer, size_t size) override { return ::read(fd, buffer, size); }
    int close(int fd) override { return ::close(fd); }
};

// What a file grows by, at least, when it turns out longer than its size said.
constexpr size_t GROWTH = 4096;

} // namespace

off_t IFileCalls::seekTo(int fd, off_t offset) {
    return ::lseek(fd, offset, SEEK_SET);
}

IFileCalls& systemFileCalls() {
    // Never destroyed: threads that outlive main's return (the icon index, the scoring pool)
    // may still be reading files while static objects are torn down.
    static auto* calls = new CSystemFileCalls;
    return *calls;
}

Result<std::string> readRegularFile(const std::string& path, const SReadFileOptions& options) {
    IFileCalls& calls = options.calls ? *options.calls : systemFileCalls();
    const int fd = calls.openAt(options.dirFd, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return Err(fmt::format("cannot open {}: {}", path, std::strerror(error)), error);
    }
    struct SCloser {
        IFileCalls& calls;
        int fd;
        ~SCloser() { calls.close(fd); }
    } closer{calls, fd};

    struct stat st {};
    if (calls.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Err(fmt::format("{} is not a regular file", path));
    size_t size = static_cast<size_t>(std::max<off_t>(st.st_size, 0));
    const bool endOnly = options.lastBytes != SIZE_MAX;
    if (endOnly && size > options.lastBytes) {
        if (calls.seekTo(fd, off_t(size - options.lastBytes)) < 0) {
            const int error = errno;
            return Err(fmt::format("cannot seek in {}: {}", path, std::strerror(error)), error);
        }
        size = options.lastBytes;
    }
    const auto tooLarge = [&] { return Err(fmt::format("{} is larger than {} bytes", path, options.maxBytes)); };
    if (!endOnly && size > options.maxBytes)
        return tooLarge();

    // Room for the whole file and one byte more, so one read normally does it. A file that grew
    // since fstat gets more room, up to one byte past the cap; reading the end only, up to that
    // many bytes (what was appended meanwhile is left).
    const size_t room = endOnly ? options.lastBytes : options.maxBytes == SIZE_MAX ? SIZE_MAX : options.maxBytes + 1;
    std::string content(std::min(size + 1, room), '\0');
    size_t got = 0;
    while (true) {
        if (got == content.size()) {
            if (got >= room)
                break;
            content.resize(std::min(room, got + std::max(GROWTH, got / 2)));
        }
        const size_t asked = content.size() - got;
        const ssize_t n = calls.read(fd, content.data() + got, asked);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        // Less than asked and exactly the size fstat gave: the end, without one more read to
        // confirm it (a file growing meanwhile is read as it was). Short of that size, go on.
        if (static_cast<size_t>(n) < asked && got == size)
            break;
    }
    if (!endOnly && got > options.maxBytes)
        return tooLarge();
    content.resize(got);
    return content;
}

} // namespace Zudorozid::OS
