/*
 * Makes texture pixels on worker threads, or on the caller's thread when it gets there first.
 * `submit` queues a job and returns it; a worker and `take` then compete for it through the job's
 * state, changed only under the job's mutex, so the source runs once. The decoder's own mutex
 * guards just the queue and the stop flag.
 */
#include "render/PictureDecoder.h"

#include <algorithm>

namespace eng
{
namespace
{
constexpr unsigned kMaxWorkers = 4;
} // namespace

// Meant to be called once a job: afterwards the state is Taken, and a second call would wait for a
// Done that doesn't come.
bool PixelJob::take(std::vector<uint8_t>& rgba)
{
    std::unique_lock lock(m_mutex);
    if (m_state == State::Queued)
    {
        // Not started: making them here beats waiting behind the queue.
        m_state = State::Taken;
        // The source runs without the lock; Taken already makes a worker skip the job.
        lock.unlock();
        return m_source(rgba);
    }
    m_done.wait(lock, [this] { return m_state == State::Done; });
    m_state = State::Taken;
    rgba = std::move(m_rgba);
    return m_ok;
}

void PixelJob::runOnWorker()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Queued)
        {
            return;
        }
        m_state = State::Running;
    }
    std::vector<uint8_t> rgba;
    // Decoding outside the lock keeps `isDone` from blocking meanwhile.
    const bool ok = m_source(rgba);
    {
        std::lock_guard lock(m_mutex);
        m_rgba = std::move(rgba);
        m_ok = ok;
        m_state = State::Done;
    }
    m_done.notify_all();
}

bool PixelJob::isDone()
{
    std::lock_guard lock(m_mutex);
    return m_state == State::Done;
}

PictureDecoder::~PictureDecoder()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Dropped jobs stay Queued, so whoever still holds one can make its pixels in `take`. A
        // job already running is finished before the join returns.
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
    {
        worker.join();
    }
}

unsigned PictureDecoder::workerCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    // 8 cores give 7, cut to 4; 2 cores give 1. An unknown count, reported as 0, also gives 1.
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMaxWorkers);
}

std::shared_ptr<PixelJob> PictureDecoder::submit(PixelSource source)
{
    auto job = std::make_shared<PixelJob>(std::move(source));
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(job);
        // The threads start with the first job. They need `m_mutex` to look at the queue, so they
        // wait until this block ends.
        if (m_workers.empty())
        {
            for (unsigned i = 0; i < workerCount(); ++i)
            {
                m_workers.emplace_back([this] { work(); });
            }
        }
    }
    m_wake.notify_one();
    return job;
}

void PictureDecoder::work()
{
    for (;;)
    {
        std::shared_ptr<PixelJob> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
            {
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The queue held the last reference: the texture went away before its first draw.
        if (job.use_count() > 1)
        {
            // Run outside the queue's lock, so other workers can fetch jobs meanwhile.
            job->runOnWorker();
        }
    }
}

} // namespace eng
