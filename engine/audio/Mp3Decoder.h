#pragma once

#include <cstddef>
#include <cstdint>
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

/// Turns MP3 data into PCM with libmpg123 (the whole file at once, from memory). Damaged or empty input gives an empty result and a
/// log line naming `nameForLog`; a file that breaks off part way keeps the frames before the
/// break.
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
};

} // namespace eng
