#pragma once

#include "audio/Mp3Decoder.h"

#include <memory>

namespace eng
{

/// What the audio engine needs from the sound output: buffers of PCM and sources that play
/// one buffer each. Handles are nonzero; 0 means "failed". Gain and pitch are the final values
/// (the engine has already applied its volumes).
class AudioBackend
{
public:
    virtual ~AudioBackend() = default;

    /// "openal" or "silent".
    virtual const char* getName() const = 0;

    virtual unsigned createBuffer(const PcmData& pcm) = 0;
    /// A buffer that stands for `seconds` of silence. The silent output times music with it,
    /// so a track there is never decoded.
    virtual unsigned createSilenceBuffer(double seconds) = 0;
    /// Replaces the content of a buffer that is on no source's queue.
    virtual bool fillBuffer(unsigned buffer, const PcmData& pcm) = 0;
    virtual void destroyBuffer(unsigned buffer) = 0;

    virtual unsigned createSource() = 0;
    virtual void destroySource(unsigned source) = 0;

    /// Starts `buffer` on `source` from the beginning.
    virtual bool play(unsigned source, unsigned buffer, bool loop, float gain, float pitch) = 0;
    virtual void stop(unsigned source) = 0;
    virtual void pause(unsigned source) = 0;
    virtual void resume(unsigned source) = 0;
    virtual void setGain(unsigned source, float gain) = 0;
    virtual void setPitch(unsigned source, float pitch) = 0;
    /// True once a started, unpaused, non-looping source has played to its end (or was stopped).
    virtual bool isStopped(unsigned source) const = 0;

    // Streaming: a source plays a queue of buffers, one after the other; the caller takes
    // back the ones played out, refills them and queues them again. All buffers on one queue
    // have the same format.

    /// Appends `buffer` to the queue of `source` (which then plays no single buffer).
    virtual bool queueBuffer(unsigned source, unsigned buffer) = 0;
    /// Takes the oldest played-out buffer off the queue; 0 when none has finished. A stopped
    /// source has played out all its buffers.
    virtual unsigned unqueueProcessedBuffer(unsigned source) = 0;
    /// Starts the queue from its first buffer, keeping the source's gain and pitch: the first
    /// start, and again after it ran dry before a refill came.
    virtual bool playQueue(unsigned source) = 0;
};

/// Plays nothing but keeps time like a device would: a source runs for its buffer's length
/// divided by its pitch, measured on eng::Clock::monotonicSeconds (which tests can fix).
std::unique_ptr<AudioBackend> createSilentAudioBackend();

/// The default OpenAL device; null (with a log line) when there is none.
std::unique_ptr<AudioBackend> createOpenALAudioBackend();

} // namespace eng
