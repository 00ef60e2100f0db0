#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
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

// What one run of the fake "wl-copy" was given.
struct SCopyCall {
    std::vector<std::string> args;
    std::string input; // its standard input, whole
    bool operator==(const SCopyCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SCopyCall& call) {
    out << "args {";
    for (const auto& a : call.args)
        out << " [" << a << "]";
    return out << " } input [" << (call.input.size() > 64 ? call.input.substr(0, 64) + "..." : call.input) << "] ("
               << call.input.size() << " bytes)";
}

// Puts a "wl-copy" first on PATH that hands its arguments and its standard input back through
// a FIFO, so a test can see exactly what a result's run would put on the clipboard. It exits
// with `exitStatus`.
class CFakeWlCopy {
public:
    explicit CFakeWlCopy(int exitStatus = 0) {
        m_fifo = m_dir.path() / "calls";
        mkfifo(m_fifo.c_str(), 0600);
        const auto script = m_dir.path() / "wl-copy";
        // The argument count, the arguments, then the input, NUL-separated.
        std::ofstream(script) << "#!/bin/sh\n{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; "
                              << "done; cat; } > '" << m_fifo.string() << "'\nexit " << exitStatus << "\n";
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

    // What the next run of the fake was given, or nothing when none comes in time.
    std::optional<SCopyCall> nextCall(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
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

        SCopyCall call;
        size_t start = 0;
        const auto field = [&]() -> std::optional<std::string> {
            const size_t end = bytes.find('\0', start);
            if (end == std::string::npos)
                return std::nullopt;
            std::string out = bytes.substr(start, end - start);
            start = end + 1;
            return out;
        };
        const auto count = field();
        if (!count)
            return std::nullopt;
        for (int i = 0; i < std::stoi(*count); ++i) {
            const auto arg = field();
            if (!arg)
                return std::nullopt;
            call.args.push_back(*arg);
        }
        call.input = bytes.substr(start);
        return call;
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
