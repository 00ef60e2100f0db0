#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Scoring threads kept for the life of the process: starting ten threads costs more than
// scoring a thousand entries. One search uses them at a time; a second caller meanwhile scores
// its parts itself. The pool is never destroyed (its threads just wait at exit).
class CScoringPool {
public:
    using PartFn = void (*)(void* context, size_t part);

    // The process's pool, made on first use.
    static CScoringPool& shared();

    // Runs fn(context, i) for every part i; part 0 on the calling thread.
    void run(size_t parts, PartFn fn, void* context);

private:
    CScoringPool() = default;

    void workerLoop(size_t index, uint64_t seen);

    std::mutex m_useMutex;
    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    std::vector<std::thread> m_workers;
    PartFn m_fn = nullptr;
    void* m_context = nullptr;
    size_t m_parts = 0;
    size_t m_remaining = 0;
    uint64_t m_generation = 0;
};
