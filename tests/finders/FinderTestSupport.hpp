#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/util/CProcess.hpp"
#include "query/SFinderResult.hpp"
#include "support/CTempDir.hpp"

namespace FinderTest {

// Puts a "wl-copy" first on PATH that hands its arguments back through a FIFO, so a test can
// see exactly what a result's run would put on the clipboard.
class CFakeWlCopy {
public:
    CFakeWlCopy() {
        m_fifo = m_dir.path() / "calls";
        mkfifo(m_fifo.c_str(), 0600);
        const auto script = m_dir.path() / "wl-copy";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << m_fifo.string()
                              << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);

        if (const char* path = getenv("PATH"))
            m_oldPath = path;
        setenv("PATH", (m_dir.path().string() + ":" + m_oldPath.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    ~CFakeWlCopy() {
        if (m_oldPath)
            setenv("PATH", m_oldPath->c_str(), 1);
        else
            unsetenv("PATH");
        Zudorozid::OS::CProcess::reapChildren();
    }
    CFakeWlCopy(const CFakeWlCopy&) = delete;
    CFakeWlCopy& operator=(const CFakeWlCopy&) = delete;

    // The arguments of the next run of the fake, or nothing when none comes in time.
    std::optional<std::vector<std::string>> nextCall(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        // Opened per call: the script's open blocks until a reader is there, and end of file
        // then marks the end of exactly that call.
        const int fd = open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string bytes;
        bool writerSeen = false;
        bool done = false;
        while (!done) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, static_cast<size_t>(n));
                writerSeen = true;
            } else if (n == 0 && (writerSeen || (p.revents & POLLHUP))) {
                done = true;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                break;
            }
        }
        close(fd);
        if (!done)
            return std::nullopt;

        std::vector<std::string> args;
        size_t start = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0') {
                args.push_back(bytes.substr(start, i - start));
                start = i + 1;
            }
        }
        return args;
    }

private:
    CTempDir m_dir;
    std::filesystem::path m_fifo;
    std::optional<std::string> m_oldPath;
};

// The whole file, or empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows' labels, in order.
inline std::vector<std::string> labels(const std::vector<SFinderResult>& results) {
    std::vector<std::string> out;
    for (const auto& r : results)
        out.push_back(r.label);
    return out;
}

} // namespace FinderTest
