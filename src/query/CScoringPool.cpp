/*
 * Splits a job into numbered parts run by the calling thread and long-lived workers. run()
 * publishes the job under m_mutex and raises the generation to wake the workers; the caller and
 * its helpers then draw part numbers from one atomic counter. It returns only when no part is left
 * or running, so `context` may live on the caller's stack.
 */
#include "query/CScoringPool.hpp"

#include <algorithm>
#include <system_error>

CScoringPool& CScoringPool::shared() {
    static CScoringPool* pool = new CScoringPool; // intentionally leaked, see the header
    return *pool;
}

void CScoringPool::takeParts(PartFn fn, void* context, size_t parts) {
    for (size_t i = m_next.fetch_add(1, std::memory_order_relaxed); i < parts;
         i = m_next.fetch_add(1, std::memory_order_relaxed))
        fn(context, i);
}

void CScoringPool::run(size_t parts, size_t threads, PartFn fn, void* context) {
    std::unique_lock use(m_useMutex, std::try_to_lock);
    if (!use.owns_lock()) {
        for (size_t i = 0; i < parts; ++i)
            fn(context, i);
        return;
    }
    const size_t wanted = std::min(parts, std::max<size_t>(threads, 1)) - 1;
    while (m_workers.size() < wanted) {
        const size_t index = m_workers.size() + 1;
        // Handed over rather than read by the new thread: a worker that gets going only after the
        // increment below still sees a changed generation and can join this run.
        const uint64_t generation = m_generation; // only run() changes it, and we are run()
        try {
            m_workers.emplace_back([this, index, generation] { workerLoop(index, generation); });
        } catch (const std::system_error&) {
            break;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_fn = fn;
        m_context = context;
        m_parts = parts;
        // Worker indices start at 1, so with 3 helpers workers 1 to 3 may join and worker 4 goes
        // back to waiting.
        m_helpers = std::min(wanted, m_workers.size());
        m_next.store(0, std::memory_order_relaxed);
        m_open = true;
        ++m_generation;
    }
    m_work.notify_all();
    takeParts(fn, context, parts);
    // Every part is taken; wait for those still running, and let no late worker join.
    std::unique_lock lock(m_mutex);
    m_open = false;
    m_done.wait(lock, [this] { return m_active == 0; });
}

void CScoringPool::workerLoop(size_t index, uint64_t seen) {
    while (true) {
        PartFn fn;
        void* context;
        size_t parts;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [&] { return m_generation != seen; });
            seen = m_generation;
            // Woken after its run ended, or not one of its helpers: nothing to do.
            if (!m_open || index > m_helpers)
                continue;
            fn = m_fn;
            context = m_context;
            parts = m_parts;
            // Counted under the same lock as the m_open check, so run() either waits for this
            // worker or has already turned it away.
            ++m_active;
        }
        takeParts(fn, context, parts);
        std::lock_guard lock(m_mutex);
        if (--m_active == 0)
            m_done.notify_one();
    }
}
