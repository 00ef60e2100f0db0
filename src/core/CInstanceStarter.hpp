#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

#include "platform/util/CFileDescriptor.hpp"

// Starts the running instance in the background for a picker that found none: this program
// again, with --daemon, in a session of its own, with standard input from /dev/null and
// standard output into a pipe that only this process reads. Until it is ready the instance's
// log lines come through that pipe, so the picker can print why it could not start; once ready
// it writes one NUL byte there and points its standard output at /dev/null, so no descriptor
// of the picker's caller stays open in the long-lived process.
class CInstanceStarter {
public:
    // Set in the started instance's environment: announce readiness on standard output.
    static constexpr const char* NOTIFY_READY_ENV = "TESSALY_NOTIFY_READY";
    // What the instance writes when it is ready, as the last byte before its output closes.
    static constexpr char READY_MARK = '\0';

    enum eOutcome {
        // The instance is ready to accept connections.
        READY,
        // It ended with status 0 without becoming the instance: another one got there first.
        ANOTHER_INSTANCE,
        // It ended otherwise; output() says why.
        FAILED,
        // Neither within the time given; it may still be starting.
        NO_ANSWER,
    };

    CInstanceStarter() = default;
    ~CInstanceStarter();

    CInstanceStarter(const CInstanceStarter&) = delete;
    CInstanceStarter& operator=(const CInstanceStarter&) = delete;

    // Starts the instance; false (with errno's reason in startError()) when it could not.
    bool start();
    int startError() const { return m_startError; }

    // Waits until the instance is ready or has ended, at most until `deadline`.
    eOutcome waitUntilReady(std::chrono::steady_clock::time_point deadline);

    // What the instance wrote before it became ready or ended (its log lines).
    const std::string& output() const { return m_output; }
    // The wait status of an instance that ended.
    int waitStatus() const { return m_waitStatus; }

private:
    pid_t m_pid = -1;
    int m_startError = 0;
    int m_waitStatus = 0;
    Zudorozid::OS::CFileDescriptor m_outputFd;
    std::string m_output;
};
