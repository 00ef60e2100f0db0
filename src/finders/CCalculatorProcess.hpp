#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The launcher's end of the calculator process: starts it on first use and keeps it warm,
// hands it one expression at a time over a socket pair, and never waits longer than the time
// limit plus MARGIN_MS for an answer. A process that does not answer in time is killed with
// its whole process group and started again for the next query; one that dies on an
// expression (its address-space limit, a crash in the library) likewise.
//
// The process has no descriptor of ours but the socket, no controlling terminal, a session and
// process group of its own, and no PATH to find programs on. Not safe for two threads at once.
class CCalculatorProcess {
public:
    struct SAnswer {
        std::string result;
        std::vector<std::string> messages; // the library's warnings, for the trace log
    };

    CCalculatorProcess(std::string executable, std::vector<std::string> disabledFunctions);
    ~CCalculatorProcess();

    CCalculatorProcess(const CCalculatorProcess&) = delete;
    CCalculatorProcess& operator=(const CCalculatorProcess&) = delete;

    // The answer for `expression`; "timed out" when none came in time, "expression too complex"
    // when the process died on it. Nothing when the process cannot be started (startError()
    // says why).
    std::optional<SAnswer> calculate(const std::string& expression, int timeLimitMs);
    // Whether the library in the process offers a function of this name.
    bool functionActive(const std::string& name);

    const std::string& startError() const { return m_startError; }
    // The running process, or -1.
    pid_t pid() const { return m_pid; }

    // How long an answer may take beyond the evaluation's own limit (the round trip, printing).
    static constexpr int MARGIN_MS = 500;
    // Starting includes loading the definitions and exchange rates.
    static constexpr int START_LIMIT_MS = 30000;

    static constexpr const char* TIMED_OUT = "timed out";
    static constexpr const char* TOO_COMPLEX = "expression too complex";

private:
    bool ensureRunning();
    // Kills the process group (if running) and reaps the process.
    void stop();

    std::string m_executable;
    std::vector<std::string> m_disabledFunctions;
    pid_t m_pid = -1;
    int m_channel = -1;
    std::string m_startError;
    // The process asked to be replaced (an evaluation left a definition behind, or it grew
    // large); the next query gets a fresh one.
    bool m_stale = false;
};
