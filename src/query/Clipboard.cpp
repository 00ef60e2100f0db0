/*
 * Hands text to an external program through its standard input and logs a failed start or an
 * unsuccessful exit.
 */
#include "query/Clipboard.hpp"

#include <cstring>
#include <sys/wait.h>

#include "core/Log.hpp"
#include "platform/util/CProcess.hpp"

namespace {

constexpr const char* PROGRAM = "wl-copy";

void reportExit(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;
    // `status` is a raw wait status: the signal number is meaningful only after this test, the
    // exit status only without a signal.
    if (WIFSIGNALED(status))
        Log::log(Log::ERR, "Failed to copy to the clipboard: {} was killed by signal {}", PROGRAM, WTERMSIG(status));
    else
        Log::log(Log::ERR, "Failed to copy to the clipboard: {} exited with status {}", PROGRAM, WEXITSTATUS(status));
}

} // namespace

void copyToClipboard(const std::string& text) {
    Log::log(Log::TRACE, "Copying {} with wl-copy", text);
    // Given no text, the program reads what to copy from its standard input.
    Zudorozid::OS::CProcess process(PROGRAM, {});
    process.setStandardInput(text);
    process.setOnExit(reportExit);
    // A negative result means nothing was started, so the reason is an errno value, not an exit
    // status.
    if (process.runAsync() < 0)
        Log::log(Log::ERR, "Failed to copy to the clipboard: cannot start {}: {}", PROGRAM,
                 std::strerror(process.startError()));
}
