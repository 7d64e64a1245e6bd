#pragma once

#include "audio/Mp3Decoder.h"

#include <memory>
#include <string>
#include <vector>

namespace eng
{

class AudioBackend;

/// One music track playing from its file: a few short buffers decoded ahead and queued on a
/// source, each refilled by `update` once it has played out. Start-up costs only those few
/// buffers, never the whole track. Pause, resume and gain go to the source directly; the
/// stream only keeps its queue full. Main thread only.
class MusicStream
{
public:
    static constexpr size_t kBufferCount = 4;
    static constexpr double kBufferSeconds = 0.25;

    /// Opens `path`, queues the first buffers on `source` (which the caller owns and has set
    /// the gain of) and starts it. Null with a log line when the file cannot be played.
    static std::unique_ptr<MusicStream> start(AudioBackend& backend, unsigned source, const std::string& path,
                                              bool loop);
    /// Stops the source and frees the buffers.
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    /// Refills and requeues the buffers played out, and restarts a source that ran dry while
    /// the file still has more (a frame that took longer than the queue lasts).
    void update();
    /// True once the file has played to its end (never while looping).
    bool hasEnded() const;
    /// The track's playing time from its headers (see Mp3Stream).
    double getLengthSeconds() const { return m_file->getLengthSeconds(); }

private:
    MusicStream(AudioBackend& backend, unsigned source, std::unique_ptr<Mp3Stream> file, bool loop);
    /// Decodes the next piece into `m_pcm`; false when the file has nothing more.
    bool decodeNext();
    bool refill(unsigned buffer);

    AudioBackend& m_backend;
    unsigned m_source;
    std::unique_ptr<Mp3Stream> m_file;
    bool m_loop;
    std::vector<unsigned> m_buffers; ///< every buffer made, queued or not
    size_t m_queued = 0;
    PcmData m_pcm; ///< reused for every piece
};

} // namespace eng
