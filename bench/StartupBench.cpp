// exec -> exit of the executable for the short roads, which load no shared library but the C
// library (the executable carries the base layers and the C++ runtime).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// TESSALY_BIN, else the executable of the same build tree (build*/src/tessaly).
std::string tessalyPath() {
    if (const char* bin = std::getenv("TESSALY_BIN"))
        return bin;
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../src/tessaly";
}

void runToExit(benchmark::State& state, const char* argument) {
    const std::string program = tessalyPath();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string arg0 = program;
    std::string arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start tessaly");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status)) {
            state.SkipWithError("tessaly did not exit normally");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void BM_VersionExecToExit(benchmark::State& state) {
    runToExit(state, "--version");
}
void BM_UnknownArgumentExecToExit(benchmark::State& state) {
    runToExit(state, "--bogus");
}

} // namespace

BENCHMARK(BM_VersionExecToExit)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_UnknownArgumentExecToExit)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
