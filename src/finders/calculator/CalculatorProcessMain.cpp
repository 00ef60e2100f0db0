// The calculator process: loads the calculation module and answers the launcher's requests on
// the socket it was given as standard input and output, one at a time, until that closes.
// Whatever an expression does to this process (endless work, gigabytes of memory, a crash in
// the library) stays here; the launcher kills and restarts it.
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "finders/ICalculator.hpp"
#include "finders/calculator/CalculatorWire.hpp"

using namespace CalculatorWire;

// The library probes for a plotting program through popen when it loads its definitions, and
// nothing in this process may start a program; this definition is found before the C
// library's.
extern "C" FILE* popen(const char*, const char*) {
    errno = EPERM;
    return nullptr;
}

namespace {

// What one evaluation may cost this process at most. A result that needs more memory ends the
// process (the library aborts when an allocation fails), which the launcher reports as an
// expression too complex; the CPU limit only backs up the launcher's own kill.
constexpr rlim_t ADDRESS_SPACE_LIMIT = rlim_t(1) << 30;
constexpr rlim_t CPU_SECONDS_PER_REQUEST = 10;
// Past this the process asks to be replaced: every evaluation the library abandons at its time
// limit keeps a few MiB, and a process near its address-space limit would fail good queries.
constexpr long RETIRE_RSS_BYTES = 256L << 20;

// The library's messages during the current request, sent back with its answer.
std::vector<std::string> g_messages;

void keepMessage(std::string_view message) {
    g_messages.emplace_back(message);
}

long residentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

void limitAddressSpace() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (A sanitizer's shadow memory alone is far larger than any limit worth setting.)
    rlimit limit{ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
}

// The CPU limit counts the process's whole life, so it is moved before every request.
void limitCpuFromNow(int timeLimitMs) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    rlimit limit{};
    ::getrlimit(RLIMIT_CPU, &limit);
    const rlim_t used = rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
    rlim_t soft = used + rlim_t(timeLimitMs / 1000) + CPU_SECONDS_PER_REQUEST;
    if (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max)
        soft = limit.rlim_max;
    limit.rlim_cur = soft;
    ::setrlimit(RLIMIT_CPU, &limit);
}

std::string moduleBesideUs() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    std::string self = n > 0 ? std::string(buffer, size_t(n)) : std::string();
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? CALCULATOR_MODULE_NAME : self.substr(0, slash + 1) + CALCULATOR_MODULE_NAME;
}

ICalculator* loadCalculator(const std::vector<std::string>& disabled, std::string& error) {
    const std::string path = moduleBesideUs();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    auto create =
        handle ? reinterpret_cast<PTessalyCreateCalculator>(::dlsym(handle, CREATE_CALCULATOR_ENTRY)) : nullptr;
    if (!create) {
        const char* reason = ::dlerror();
        error = reason ? std::string(reason) : path + ": no " + CREATE_CALCULATOR_ENTRY;
        return nullptr;
    }
    return create(disabled, keepMessage);
}

} // namespace

int main(int argc, char** argv) {
    // Standard input and output are our end of the socket. Keep a private copy and point both
    // at /dev/null, so nothing the library prints can be taken for an answer.
    const int channel = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (channel < 0)
        return 1;
    if (const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC); devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::close(devNull);
    }
    limitAddressSpace();

    const std::vector<std::string> disabled(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    ICalculator* calculator = loadCalculator(disabled, error);
    g_messages.clear(); // loading the definitions says nothing about a query
    std::string start(1, char(calculator ? READY : FAILED));
    if (!calculator)
        appendText(start, error);
    if (!sendAll(channel, start) || !calculator)
        return 1;

    for (;;) {
        char kind = 0;
        if (!readExact(channel, &kind, 1))
            return 0; // the launcher is gone, or done with us
        std::string answer;
        if (kind == CALCULATE) {
            uint32_t timeLimitMs = 0;
            std::string expression;
            if (!readU32(channel, timeLimitMs) || !readText(channel, expression))
                return 1;
            limitCpuFromNow(int(timeLimitMs));
            const size_t definitionsBefore = calculator->definitionCount();
            appendText(answer, calculator->calculate(expression, int(timeLimitMs)));
            // Something defined by this evaluation would be seen by the next: a new process
            // starts from the same state as every other.
            const bool retire =
                calculator->definitionCount() != definitionsBefore || residentBytes() > RETIRE_RSS_BYTES;
            answer.push_back(char(retire ? 1 : 0));
            appendU32(answer, uint32_t(g_messages.size()));
            for (const auto& m : g_messages)
                appendText(answer, m);
            g_messages.clear();
        } else if (kind == FUNCTION_ACTIVE) {
            std::string name;
            if (!readText(channel, name))
                return 1;
            answer.push_back(char(calculator->functionActive(name) ? 1 : 0));
        } else {
            return 1;
        }
        if (!sendAll(channel, answer))
            return 0;
    }
}
