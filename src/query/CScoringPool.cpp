#include "query/CScoringPool.hpp"

#include <algorithm>
#include <system_error>

CScoringPool& CScoringPool::shared() {
    static CScoringPool* pool = new CScoringPool; // intentionally leaked, see the header
    return *pool;
}

void CScoringPool::run(size_t parts, PartFn fn, void* context) {
    std::unique_lock use(m_useMutex, std::try_to_lock);
    if (!use.owns_lock()) {
        for (size_t i = 0; i < parts; ++i)
            fn(context, i);
        return;
    }
    while (m_workers.size() + 1 < parts) {
        const size_t index = m_workers.size() + 1;
        const uint64_t generation = m_generation; // only run() changes it, and we are run()
        try {
            m_workers.emplace_back([this, index, generation] { workerLoop(index, generation); });
        } catch (const std::system_error&) {
            break;
        }
    }
    const size_t helped = std::min(parts - 1, m_workers.size());
    {
        std::lock_guard lock(m_mutex);
        m_fn = fn;
        m_context = context;
        m_parts = helped + 1;
        m_remaining = helped;
        ++m_generation;
    }
    m_work.notify_all();
    fn(context, 0);
    for (size_t i = helped + 1; i < parts; ++i)
        fn(context, i);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_remaining == 0; });
}

void CScoringPool::workerLoop(size_t index, uint64_t seen) {
    while (true) {
        PartFn fn;
        void* context;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [&] { return m_generation != seen && index < m_parts; });
            seen = m_generation;
            fn = m_fn;
            context = m_context;
        }
        fn(context, index);
        std::lock_guard lock(m_mutex);
        if (--m_remaining == 0)
            m_done.notify_one();
    }
}
