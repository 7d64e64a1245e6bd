#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng
{

/// Decoded sound: interleaved signed 16-bit samples.
struct PcmData
{
    std::vector<int16_t> samples; ///< interleaved, `channels` values per frame
    int channels = 0;             ///< 1 mono, 2 stereo
    long sampleRate = 0;          ///< frames per second

    bool empty() const { return samples.empty() || channels <= 0 || sampleRate <= 0; }
    size_t frameCount() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    /// Playing time at pitch 1, in seconds.
    double durationSeconds() const
    {
        return sampleRate > 0 ? static_cast<double>(frameCount()) / static_cast<double>(sampleRate) : 0.0;
    }
};

/// Turns MP3 data into PCM with libmpg123 (the whole file at once, from memory). Damaged or empty input gives
/// an empty result and a log line naming `nameForLog`; a file that breaks off part way keeps the frames
/// before the break.
class Mp3Decoder
{
public:
    static PcmData decode(const uint8_t* data, size_t size, const std::string& nameForLog);
    static PcmData decode(const std::vector<uint8_t>& data, const std::string& nameForLog)
    {
        return decode(data.data(), data.size(), nameForLog);
    }
    /// Reads `path` through FileUtils (relative names go through its search paths) and decodes it.
    static PcmData decodeFile(const std::string& path);

    /// PCM frames decoded so far by this process, whole or streamed (tests and benchmarks see
    /// what a call cost).
    static uint64_t getDecodedFrameTotal();
};

/// An MP3 file decoded a piece at a time as it plays, so a long track never sits in memory
/// whole. Opening reads the headers only (format and length); nothing is decoded until `read`.
class Mp3Stream
{
public:
    /// Opens `path` through FileUtils; null with a log line when it is missing or holds no
    /// MP3 audio.
    static std::unique_ptr<Mp3Stream> open(const std::string& path);
    /// Files opened so far by this process, found or not (tests and benchmarks see what
    /// starting a track cost).
    static uint64_t getOpenTotal();
    ~Mp3Stream();
    Mp3Stream(const Mp3Stream&) = delete;
    Mp3Stream& operator=(const Mp3Stream&) = delete;

    int getChannels() const { return m_channels; }
    long getSampleRate() const { return m_sampleRate; }
    /// The playing time at pitch 1 from the headers; an estimate for files without a length
    /// header, 0 when unknown.
    double getLengthSeconds() const { return m_lengthSeconds; }

    /// Decodes up to `frames` frames into `pcm` (replacing what it held; its format is the
    /// stream's). With `loop` the file starts over at its end; without it the result is short
    /// at the end and then empty. A damaged stretch ends the stream as the end would.
    void read(size_t frames, bool loop, PcmData& pcm);
    /// True once the file has given all it holds; a looping `read` starts it over.
    bool isAtEnd() const { return m_atEnd; }

private:
    struct Impl;
    explicit Mp3Stream(std::unique_ptr<Impl> impl);
    size_t readSome(int16_t* out, size_t frames);
    bool rewind();

    std::unique_ptr<Impl> m_impl;
    int m_channels = 0;
    long m_sampleRate = 0;
    double m_lengthSeconds = 0.0;
    bool m_atEnd = false;
};

} // namespace eng
