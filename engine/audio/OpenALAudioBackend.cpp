/*
 * Puts the audio interface on top of OpenAL, with one device and one context owned by the backend
 * object. `m_buffers` and `m_sources` hold the names it has generated; calls that attach, fill or
 * queue check them first, so a stale handle gives false or 0 instead of reaching OpenAL. A source
 * works in one of two ways: `play` attaches a single buffer, while `queueBuffer`, `playQueue` and
 * `unqueueProcessedBuffer` stream a row of them. Errors are found by clearing OpenAL's error flag,
 * making the calls and reading the flag again.
 */
#include "audio/AudioBackend.h"

#include "base/Log.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <unordered_set>

namespace eng
{

namespace
{

// Takes over an open device and a context that is already current, and closes both when destroyed.
class OpenALAudioBackend final : public AudioBackend
{
public:
    OpenALAudioBackend(ALCdevice* device, ALCcontext* context) : m_device(device), m_context(context) {}

    ~OpenALAudioBackend() override
    {
        // Sources go first because OpenAL refuses to delete a buffer that a source still holds.
        // The context goes after both, since deleting them needs it current, and it must be
        // released before it is destroyed.
        for (const ALuint source : m_sources)
        {
            alSourceStop(source);
            alDeleteSources(1, &source);
        }
        for (const ALuint buffer : m_buffers)
        {
            alDeleteBuffers(1, &buffer);
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        alcCloseDevice(m_device);
    }

    OpenALAudioBackend(const OpenALAudioBackend&) = delete;
    OpenALAudioBackend& operator=(const OpenALAudioBackend&) = delete;

    const char* getName() const override { return "openal"; }

    // Returns 0 for empty sound or more than two channels, as only mono and stereo formats are
    // used here. A buffer whose upload fails is destroyed again, so the caller never has to clean
    // up after a 0.
    unsigned createBuffer(const PcmData& pcm) override
    {
        if (pcm.empty() || pcm.channels > 2)
        {
            return 0;
        }
        const unsigned buffer = generateBuffer();
        if (buffer != 0 && !fillBuffer(buffer, pcm))
        {
            destroyBuffer(buffer);
            return 0;
        }
        return buffer;
    }

    unsigned createSilenceBuffer(double seconds) override
    {
        // The lowest common rate keeps a long stretch of silence small.
        constexpr long kRate = 8000;
        // Written as a negated test so that NaN is turned away too. The one-hour limit keeps the
        // sample count at about 28.8 million.
        if (!(seconds > 0.0) || seconds > 3600.0)
        {
            return 0;
        }
        PcmData silence;
        silence.channels = 1;
        silence.sampleRate = kRate;
        // The extra sample keeps very short lengths from rounding down to an empty buffer: 0.5 s
        // gives 4001 samples, and 0.00001 s still gives 1.
        silence.samples.assign(static_cast<size_t>(seconds * kRate) + 1, 0);
        return createBuffer(silence);
    }

    bool fillBuffer(unsigned buffer, const PcmData& pcm) override
    {
        if (!m_buffers.contains(buffer) || pcm.empty() || pcm.channels > 2)
        {
            return false;
        }
        // OpenAL keeps an error until it is read, so one left by an earlier call would otherwise
        // be taken for a failure of this upload.
        alGetError();
        const ALenum format = pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        // The size is in bytes over both channels: 11025 stereo frames are 22050 samples, or 44100
        // bytes.
        alBufferData(buffer, format, pcm.samples.data(),
                     static_cast<ALsizei>(pcm.samples.size() * sizeof(int16_t)),
                     static_cast<ALsizei>(pcm.sampleRate));
        if (alGetError() != AL_NO_ERROR)
        {
            eng::log("AudioEngine: OpenAL refused %zu samples at %ld Hz", pcm.samples.size(), pcm.sampleRate);
            return false;
        }
        return true;
    }

    void destroyBuffer(unsigned buffer) override
    {
        // Forgetting the handle first makes a second call for the same buffer do nothing, and
        // later calls to fill, play or queue it fail.
        if (m_buffers.erase(buffer) > 0)
        {
            const ALuint handle = buffer;
            alGetError();
            alDeleteBuffers(1, &handle);
            if (alGetError() != AL_NO_ERROR)
            {
                // A source still holds it: its samples stay until the device closes.
                eng::log("AudioEngine: OpenAL could not free buffer %u (still on a source)", buffer);
            }
        }
    }

    unsigned createSource() override
    {
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        // Devices offer a limited number of sources, so running out is an ordinary result that
        // callers see as 0.
        if (alGetError() != AL_NO_ERROR)
        {
            eng::log("AudioEngine: OpenAL has no free source (%zu in use)", m_sources.size());
            return 0;
        }
        m_sources.insert(source);
        return source;
    }

    void destroySource(unsigned source) override
    {
        if (m_sources.erase(source) > 0)
        {
            const ALuint handle = source;
            alSourceStop(handle);
            alDeleteSources(1, &handle);
        }
    }

    bool play(unsigned source, unsigned buffer, bool loop, float gain, float pitch) override
    {
        if (!m_sources.contains(source) || !m_buffers.contains(buffer))
        {
            return false;
        }
        alGetError();
        // OpenAL does not let the buffer of a playing or paused source be changed, so it is
        // stopped first. Setting AL_BUFFER also drops any queue the source had and makes it a
        // single-buffer source.
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcef(source, AL_GAIN, gain);
        alSourcef(source, AL_PITCH, pitch);
        alSourcePlay(source);
        return alGetError() == AL_NO_ERROR;
    }

    void stop(unsigned source) override { alSourceStop(source); }
    void pause(unsigned source) override { alSourcePause(source); }

    void resume(unsigned source) override
    {
        // Only a paused source may be started here: alSourcePlay would send a playing one back to
        // its beginning and play a finished one again.
        if (state(source) == AL_PAUSED)
        {
            alSourcePlay(source);
        }
    }

    void setGain(unsigned source, float gain) override { alSourcef(source, AL_GAIN, gain); }
    void setPitch(unsigned source, float pitch) override { alSourcef(source, AL_PITCH, pitch); }

    // A source that has never played counts as stopped; a paused one does not.
    bool isStopped(unsigned source) const override
    {
        const ALint s = state(source);
        return s == AL_STOPPED || s == AL_INITIAL;
    }

    bool queueBuffer(unsigned source, unsigned buffer) override
    {
        if (!m_sources.contains(source) || !m_buffers.contains(buffer))
        {
            return false;
        }
        alGetError();
        ALint type = AL_UNDETERMINED;
        alGetSourcei(source, AL_SOURCE_TYPE, &type);
        if (type == AL_STATIC)
        {
            // A source that last played one buffer must let go of it before it can queue.
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
        }
        // A looping source would repeat its queue and not report buffers as played, so a loop
        // setting left by `play` has to be cleared.
        alSourcei(source, AL_LOOPING, AL_FALSE);
        const ALuint handle = buffer;
        alSourceQueueBuffers(source, 1, &handle);
        return alGetError() == AL_NO_ERROR;
    }

    // Takes back one played buffer, the oldest first, or gives 0 when none is ready. Callers
    // repeat the call until it returns 0; this works as an end mark because OpenAL never hands out
    // 0 as a buffer name.
    unsigned unqueueProcessedBuffer(unsigned source) override
    {
        if (!m_sources.contains(source))
        {
            return 0;
        }
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        if (processed <= 0)
        {
            return 0;
        }
        alGetError();
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        return alGetError() == AL_NO_ERROR ? buffer : 0;
    }

    bool playQueue(unsigned source) override
    {
        if (!m_sources.contains(source))
        {
            return false;
        }
        ALint type = AL_UNDETERMINED;
        ALint queued = 0;
        alGetSourcei(source, AL_SOURCE_TYPE, &type);
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        // Without the type check, a source last used by `play` could start its single buffer
        // again. An empty queue is refused because starting it would end at once yet look like
        // success.
        if (type != AL_STREAMING || queued <= 0)
        {
            return false;
        }
        alGetError();
        alSourcePlay(source);
        return alGetError() == AL_NO_ERROR;
    }

private:
    unsigned generateBuffer()
    {
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR)
        {
            eng::log("AudioEngine: OpenAL could not make a buffer");
            return 0;
        }
        // Recorded only after success, so the set holds just names that the destructor has to
        // delete.
        m_buffers.insert(buffer);
        return buffer;
    }

    static ALint state(unsigned source)
    {
        // A failed query leaves the value untouched, so an unknown source reads as stopped.
        ALint value = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &value);
        return value;
    }

    ALCdevice* m_device;
    ALCcontext* m_context;
    std::unordered_set<ALuint> m_buffers;
    std::unordered_set<ALuint> m_sources;
};

} // namespace

std::unique_ptr<AudioBackend> createOpenALAudioBackend()
{
    // Null asks for the system's default device.
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
    {
        eng::log("AudioEngine: no audio device, sound stays silent");
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    // Making the context current is part of start-up, because the al calls in the backend act on
    // the current context. On failure whatever was opened is closed again in reverse order, and
    // the caller gets null.
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE)
    {
        eng::log("AudioEngine: cannot start OpenAL on the audio device, sound stays silent");
        if (context)
        {
            alcDestroyContext(context);
        }
        alcCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<OpenALAudioBackend>(device, context);
}

} // namespace eng
