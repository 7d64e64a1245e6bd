/*
 * Plays a track by cycling a few buffers through a source's queue. `start` fills and queues up to
 * four, `update` takes back the played ones, decodes the next piece into each and queues it again,
 * and the destructor stops the source and frees them. `m_queued` counts the buffers on the source,
 * while `m_buffers` also keeps those that found no more data, so they are still freed at the end.
 * Each decoded piece passes through `m_pcm` and must be uploaded before the next `decodeNext`
 * replaces it.
 */
#include "audio/MusicStream.h"

#include "audio/AudioBackend.h"
#include "base/Log.h"

#include <cmath>

namespace eng
{

MusicStream::MusicStream(AudioBackend& backend, unsigned source, std::unique_ptr<Mp3Stream> file, bool loop)
    : m_backend(backend), m_source(source), m_file(std::move(file)), m_loop(loop)
{
}

std::unique_ptr<MusicStream> MusicStream::start(AudioBackend& backend, unsigned source,
                                                const std::string& path, bool loop)
{
    std::unique_ptr<Mp3Stream> file = Mp3Stream::open(path);
    if (!file)
    {
        return nullptr;
    }
    std::unique_ptr<MusicStream> stream(new MusicStream(backend, source, std::move(file), loop));
    // Stopping marks whatever an earlier track left queued as played, so the loop below can empty
    // the queue.
    backend.stop(source);
    while (backend.unqueueProcessedBuffer(source) != 0)
    {
    }
    for (size_t i = 0; i < kBufferCount && stream->decodeNext(); ++i)
    {
        const unsigned buffer = backend.createBuffer(stream->m_pcm);
        if (buffer == 0)
        {
            break;
        }
        stream->m_buffers.push_back(buffer);
        if (!backend.queueBuffer(source, buffer))
        {
            break;
        }
        ++stream->m_queued;
    }
    if (stream->m_queued == 0 || !backend.playQueue(source))
    {
        eng::log("MusicStream: %s gives nothing to play", path.c_str());
        return nullptr;
    }
    return stream;
}

MusicStream::~MusicStream()
{
    m_backend.stop(m_source);
    while (m_queued > 0 && m_backend.unqueueProcessedBuffer(m_source) != 0)
    {
        --m_queued;
    }
    for (const unsigned buffer : m_buffers)
    {
        m_backend.destroyBuffer(buffer);
    }
}

bool MusicStream::decodeNext()
{
    // At 44100 Hz a piece is 11025 frames.
    const auto frames =
        static_cast<size_t>(std::lround(kBufferSeconds * static_cast<double>(m_file->getSampleRate())));
    m_file->read(frames, m_loop, m_pcm);
    return !m_pcm.empty();
}

bool MusicStream::refill(unsigned buffer)
{
    return decodeNext() && m_backend.fillBuffer(buffer, m_pcm) && m_backend.queueBuffer(m_source, buffer);
}

void MusicStream::update()
{
    // Each buffer at most once: a stopped source counts even a just-requeued buffer as played.
    for (size_t i = 0; i < m_buffers.size(); ++i)
    {
        const unsigned buffer = m_backend.unqueueProcessedBuffer(m_source);
        if (buffer == 0)
        {
            break;
        }
        --m_queued;
        if (refill(buffer))
        {
            ++m_queued;
        }
    }
    // Waits for the refills above, so a restart has fresh data to play.
    if (m_queued > 0 && m_backend.isStopped(m_source))
    {
        m_backend.playQueue(m_source);
    }
}

bool MusicStream::hasEnded() const
{
    return m_file->isAtEnd() && !m_loop && m_backend.isStopped(m_source);
}

} // namespace eng
