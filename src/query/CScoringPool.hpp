#pragma once

#include <atomic>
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

    // Runs fn(context, i) once for every part i, on the calling thread and up to `threads` - 1
    // of the pool's. Parts are taken one at a time by whichever thread is free, so a thread
    // that is slow to start (a busy machine) holds nothing up: the others do its share.
    void run(size_t parts, size_t threads, PartFn fn, void* context);

private:
    CScoringPool() = default;

    void workerLoop(size_t index, uint64_t seen);
    // Runs parts until none is left.
    void takeParts(PartFn fn, void* context, size_t parts);

    std::mutex m_useMutex;
    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    std::vector<std::thread> m_workers;
    PartFn m_fn = nullptr;
    void* m_context = nullptr;
    size_t m_parts = 0;
    size_t m_helpers = 0; // how many workers may join the run
    bool m_open = false;  // a run is taking helpers
    size_t m_active = 0;  // workers inside the run
    std::atomic<size_t> m_next{0};
    uint64_t m_generation = 0;
};
