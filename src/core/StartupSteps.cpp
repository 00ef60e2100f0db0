/*
 * Holds the steps the executable takes around starting the first instance: wording lock failures,
 * silencing standard error and loading the instance library. silenceStandardError saves a copy of
 * the descriptor before pointAtDevNull replaces it. loadFirstInstanceEntry tries two paths in turn
 * and logs a failure itself, so its caller needs only the null check.
 */
#include "core/StartupSteps.hpp"

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <unistd.h>

#include "core/Log.hpp"

#ifndef TESSALY_PKGLIBDIR
#define TESSALY_PKGLIBDIR "/usr/local/lib/tessaly"
#endif

std::string_view procLockErrorReason(Zudorozid::OS::eProcLockError error) {
    switch (error) {
        case Zudorozid::OS::PROC_LOCK_ERROR_HELD_BY_THIS_PROCESS: return "lock already taken by this process";
        case Zudorozid::OS::PROC_LOCK_ERROR_NO_RUNTIME_DIR: return "XDG_RUNTIME_DIR is unset";
        case Zudorozid::OS::PROC_LOCK_ERROR_NO_PERMISSION: return "insufficient permissions for runtime lock";
        default: return "unknown error";
    }
}

bool keepStandardError() {
    const char* keep = std::getenv("TESSALY_KEEP_STDERR");
    return keep && std::string_view(keep) == "1";
}

void pointAtDevNull(int fd) {
    // Close-on-exec stays with this temporary descriptor; the copy dup2 makes does not carry it,
    // so programs started later still inherit `fd`.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) {
        ::close(fd); // nothing to point it at: a closed descriptor still prints nothing
        return;
    }
    ::dup2(devNull, fd);
    ::close(devNull);
}

int silenceStandardError() {
    // Taken before the redirection, after which descriptor 2 no longer leads to the old target.
    // The 3 keeps the copy clear of the standard descriptors.
    const int original = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (!keepStandardError())
        pointAtDevNull(STDERR_FILENO);
    return original;
}

namespace {

std::string executableDirectory() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return {};
    // readlink adds no terminating zero, so the length has to come from `n`.
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

} // namespace

PTessalyRunFirstInstance loadFirstInstanceEntry() {
    std::string candidates[2];
    if (const std::string dir = executableDirectory(); !dir.empty())
        candidates[0] = dir + "/" + INSTANCE_LIBRARY_NAME;
    candidates[1] = std::string(TESSALY_PKGLIBDIR) + "/" + INSTANCE_LIBRARY_NAME;

    void* handle = nullptr;
    std::string lastError = "not found";
    for (const auto& candidate : candidates) {
        // Skipping an absent file leaves `lastError` alone, so a real load error from the first
        // candidate is not lost when the second does not exist.
        if (candidate.empty() || ::access(candidate.c_str(), F_OK) != 0)
            continue;
        // RTLD_NOW makes unresolved symbols fail here, where the next candidate can still be
        // tried, instead of at a later call.
        handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            break;
        const char* error = ::dlerror();
        lastError = error ? error : "unknown error";
    }
    if (!handle) {
        Log::log(Log::ERR, "Failed to load {}: {}", INSTANCE_LIBRARY_NAME, lastError);
        return nullptr;
    }
    // The library stays loaded for the process's life.
    auto entry = reinterpret_cast<PTessalyRunFirstInstance>(::dlsym(handle, FIRST_INSTANCE_ENTRY));
    if (!entry) {
        Log::log(Log::ERR, "Failed to load {}: no {}", INSTANCE_LIBRARY_NAME, FIRST_INSTANCE_ENTRY);
        return nullptr;
    }
    return entry;
}
