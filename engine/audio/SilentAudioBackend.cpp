#include "audio/AudioBackend.h"

#include "base/Clock.h"

#include <unordered_map>

namespace eng
{

namespace
{

class SilentAudioBackend final : public AudioBackend
{
public:
    const char* getName() const override { return "silent"; }

    unsigned createBuffer(const PcmData& pcm) override
    {
        if (pcm.empty())
        {
            return 0;
        }
        const unsigned handle = m_nextHandle++;
        m_bufferSeconds[handle] = pcm.durationSeconds();
        return handle;
    }

    void destroyBuffer(unsigned buffer) override { m_bufferSeconds.erase(buffer); }

    unsigned createSource() override
    {
        const unsigned handle = m_nextHandle++;
        m_sources[handle] = Source();
        return handle;
    }

    void destroySource(unsigned source) override { m_sources.erase(source); }

    bool play(unsigned source, unsigned buffer, bool loop, float /*gain*/, float pitch) override
    {
        Source* s = find(source);
        const auto length = m_bufferSeconds.find(buffer);
        if (!s || length == m_bufferSeconds.end())
        {
            return false;
        }
        *s = Source();
        s->seconds = length->second;
        s->loop = loop;
        s->pitch = pitch;
        s->state = State::Playing;
        s->resumedAt = Clock::monotonicSeconds();
        return true;
    }

    void stop(unsigned source) override
    {
        if (Source* s = find(source))
        {
            s->state = State::Stopped;
        }
    }

    void pause(unsigned source) override
    {
        Source* s = find(source);
        if (s && s->state == State::Playing && !hasEnded(*s))
        {
            s->position = positionNow(*s);
            s->state = State::Paused;
        }
    }

    void resume(unsigned source) override
    {
        Source* s = find(source);
        if (s && s->state == State::Paused)
        {
            s->resumedAt = Clock::monotonicSeconds();
            s->state = State::Playing;
        }
    }

    void setGain(unsigned /*source*/, float /*gain*/) override {}

    void setPitch(unsigned source, float pitch) override
    {
        Source* s = find(source);
        if (!s)
        {
            return;
        }
        if (s->state == State::Playing)
        {
            s->position = positionNow(*s);
            s->resumedAt = Clock::monotonicSeconds();
        }
        s->pitch = pitch;
    }

    bool isStopped(unsigned source) const override
    {
        const auto it = m_sources.find(source);
        if (it == m_sources.end())
        {
            return true;
        }
        const Source& s = it->second;
        return s.state == State::Stopped || s.state == State::Idle || (s.state == State::Playing && hasEnded(s));
    }

private:
    enum class State
    {
        Idle,
        Playing,
        Paused,
        Stopped,
    };

    struct Source
    {
        State state = State::Idle;
        double seconds = 0.0;   ///< buffer length at pitch 1
        double position = 0.0;  ///< seconds of the buffer played before `resumedAt`
        double resumedAt = 0.0; ///< monotonic time the source last started running
        float pitch = 1.0f;
        bool loop = false;
    };

    Source* find(unsigned source)
    {
        const auto it = m_sources.find(source);
        return it == m_sources.end() ? nullptr : &it->second;
    }

    static double positionNow(const Source& s)
    {
        return s.position + (Clock::monotonicSeconds() - s.resumedAt) * static_cast<double>(s.pitch);
    }

    static bool hasEnded(const Source& s) { return !s.loop && positionNow(s) >= s.seconds; }

    std::unordered_map<unsigned, double> m_bufferSeconds;
    std::unordered_map<unsigned, Source> m_sources;
    unsigned m_nextHandle = 1;
};

} // namespace

std::unique_ptr<AudioBackend> createSilentAudioBackend()
{
    return std::make_unique<SilentAudioBackend>();
}

} // namespace eng
