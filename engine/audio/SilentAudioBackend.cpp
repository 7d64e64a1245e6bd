/*
 * Keeps the timing of playback without making any sound. A buffer is only its length in seconds,
 * and a source works out its position from `Clock` whenever it is asked. Nothing runs in between,
 * so a source that has reached its end still has the state `Playing`, and `hasEnded` has to tell
 * the difference. While the clock is fixed, playback moves only as the clock is moved. Buffers and
 * sources draw their handles from one counter, and 0 means failure.
 */
#include "audio/AudioBackend.h"

#include "base/Clock.h"

#include <deque>
#include <unordered_map>

namespace eng
{

namespace
{

// Lets callers follow the same start, queue and end logic as with a device, with gain ignored and
// pitch changing only how fast time passes.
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

    unsigned createSilenceBuffer(double seconds) override
    {
        // The negated test turns away NaN along with zero and negative lengths.
        if (!(seconds > 0.0))
        {
            return 0;
        }
        const unsigned handle = m_nextHandle++;
        m_bufferSeconds[handle] = seconds;
        return handle;
    }

    bool fillBuffer(unsigned buffer, const PcmData& pcm) override
    {
        const auto it = m_bufferSeconds.find(buffer);
        if (it == m_bufferSeconds.end() || pcm.empty())
        {
            return false;
        }
        // Only the buffer's own length changes. A source's `seconds` was summed when the buffer
        // was queued, so a buffer should be off the queue before it is refilled.
        it->second = pcm.durationSeconds();
        return true;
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
        // The length is copied, so the source keeps its timing even if the buffer is destroyed
        // while it plays. The reset before this has also dropped any queue and earlier position.
        s->seconds = length->second;
        s->loop = loop;
        s->pitch = pitch;
        s->state = State::Playing;
        s->resumedAt = Clock::monotonicSeconds();
        return true;
    }

    // Keeps the queue in place; from here on `unqueueProcessedBuffer` hands back its buffers
    // whatever their length.
    void stop(unsigned source) override
    {
        if (Source* s = find(source))
        {
            s->state = State::Stopped;
            s->position = 0.0;
        }
    }

    void pause(unsigned source) override
    {
        Source* s = find(source);
        // A source that has already run out is left alone. Marked as paused, it would no longer
        // count as stopped, and its owner would wait for an end that never shows.
        if (s && s->state == State::Playing && !hasEnded(*s))
        {
            // The position must be saved while the source still counts as running, since time
            // spent paused is not added.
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
        // Banks the time played at the old pitch before the new one applies. After 2 s at pitch 1
        // and 1 s at pitch 2 the position is 4; without this step all 3 s would count double and
        // give 6.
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
        // An unknown or unused source counts as stopped, and so does one whose time has run out
        // without a call to `stop`.
        return s.state == State::Stopped || s.state == State::Idle ||
               (s.state == State::Playing && hasEnded(s));
    }

    bool queueBuffer(unsigned source, unsigned buffer) override
    {
        Source* s = find(source);
        const auto length = m_bufferSeconds.find(buffer);
        if (!s || length == m_bufferSeconds.end())
        {
            return false;
        }
        // A queue that ran dry stays stopped until it is started again, as a device's does.
        if (s->state == State::Playing && hasEnded(*s))
        {
            stop(source);
        }
        s->loop = false;
        s->queue.push_back(buffer);
        s->seconds += length->second;
        return true;
    }

    // Gives back the front buffer once the position has passed its length. With four buffers of
    // 0.25 s and a position of 0.6, two calls return a buffer and leave the position at 0.35 and
    // then 0.1; the third returns 0. `seconds` falls from 1.0 to 0.5 along the way.
    unsigned unqueueProcessedBuffer(unsigned source) override
    {
        Source* s = find(source);
        if (!s || s->queue.empty())
        {
            return 0;
        }
        const unsigned buffer = s->queue.front();
        // A buffer destroyed while queued counts as length 0, so it does not block those behind
        // it.
        const double length = m_bufferSeconds.count(buffer) ? m_bufferSeconds[buffer] : 0.0;
        const bool running = s->state == State::Playing;
        const double position = running ? positionNow(*s) : s->position;
        // A stopped source skips the length test, because all of its queue counts as played.
        if (s->state != State::Stopped && position < length)
        {
            return 0;
        }
        s->queue.pop_front();
        s->seconds -= length;
        if (s->state != State::Stopped)
        {
            // Time is counted from the front of the queue.
            s->position = position - length;
            s->resumedAt = Clock::monotonicSeconds();
        }
        return buffer;
    }

    bool playQueue(unsigned source) override
    {
        Source* s = find(source);
        if (!s || s->queue.empty())
        {
            return false;
        }
        s->state = State::Playing;
        // Starts from the front of what is queued now, so buffers already played should be taken
        // off first or they count again.
        s->position = 0.0;
        s->resumedAt = Clock::monotonicSeconds();
        return true;
    }

private:
    // `Idle` and `Stopped` both read as stopped from outside, but buffers queued on an idle source
    // are not yet counted as played.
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
        std::deque<unsigned> queue; ///< buffers to play one after the other, when streaming
        double seconds = 0.0;       ///< buffer length (or the queue's) at pitch 1
        double position = 0.0;      ///< seconds of the buffer played before `resumedAt`
        double resumedAt = 0.0;     ///< monotonic time the source last started running
        float pitch = 1.0f;
        bool loop = false;
    };

    Source* find(unsigned source)
    {
        const auto it = m_sources.find(source);
        return it == m_sources.end() ? nullptr : &it->second;
    }

    // Holds only for a playing source; in other states `position` alone is right, as `resumedAt`
    // is out of date.
    static double positionNow(const Source& s)
    {
        return s.position + (Clock::monotonicSeconds() - s.resumedAt) * static_cast<double>(s.pitch);
    }

    // A looping source never ends, however far its position runs past the length.
    static bool hasEnded(const Source& s) { return !s.loop && positionNow(s) >= s.seconds; }

    std::unordered_map<unsigned, double> m_bufferSeconds;
    std::unordered_map<unsigned, Source> m_sources;
    // Starts at 1 to keep 0 free as the failure value.
    unsigned m_nextHandle = 1;
};

} // namespace

std::unique_ptr<AudioBackend> createSilentAudioBackend()
{
    return std::make_unique<SilentAudioBackend>();
}

} // namespace eng
