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
};

/// Plays nothing but keeps time like a device would: a source runs for its buffer's length
/// divided by its pitch, measured on eng::Clock::monotonicSeconds (which tests can fix).
std::unique_ptr<AudioBackend> createSilentAudioBackend();

/// The default OpenAL device; null (with a log line) when there is none.
std::unique_ptr<AudioBackend> createOpenALAudioBackend();

} // namespace eng
