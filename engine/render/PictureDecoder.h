#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace eng
{

/// Makes a texture's pixels: exactly width·height·4 RGBA bytes, top row first, or false
/// (logged) when it cannot. It runs on a worker thread, so it may touch only what it holds.
using PixelSource = std::function<bool(std::vector<uint8_t>& rgba)>;

/// One texture's pixels being made ahead of their first use.
class PixelJob
{
public:
    explicit PixelJob(PixelSource source) : m_source(std::move(source)) {}

    /// The pixels: made here when no worker has started on them, else waited for.
    bool take(std::vector<uint8_t>& rgba);
    /// A worker's turn: makes the pixels unless the job was taken or nobody wants it.
    void runOnWorker();
    /// Whether a worker has made the pixels, so `take` would not wait or decode.
    bool isDone();

private:
    enum class State
    {
        Queued,
        Running,
        Done,
        Taken,
    };

    PixelSource m_source;
    std::mutex m_mutex;
    std::condition_variable m_done;
    State m_state = State::Queued;
    bool m_ok = false;
    std::vector<uint8_t> m_rgba;
};

/// A few worker threads that decode pictures ahead of their first draw, so the main thread
/// only uploads them. The threads start with the first job and stop with the object;
/// jobs still queued then are made by whoever takes them.
class PictureDecoder
{
public:
    PictureDecoder() = default;
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    std::shared_ptr<PixelJob> submit(PixelSource source);

    /// Workers: a few, leaving a core to the main thread.
    static unsigned workerCount();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<PixelJob>> m_queue;
    std::vector<std::thread> m_workers;
    bool m_stopping = false;
};

} // namespace eng
