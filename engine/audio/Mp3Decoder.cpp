#include "audio/Mp3Decoder.h"

#include "base/Log.h"
#include "platform/FileUtils.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace eng
{

namespace
{

/// Owns one decoder handle.
class Mpg123Handle
{
public:
    Mpg123Handle()
    {
        static std::once_flag s_initOnce;
        std::call_once(s_initOnce, [] { mpg123_init(); });
        int error = MPG123_OK;
        m_handle = mpg123_new(nullptr, &error);
    }
    ~Mpg123Handle()
    {
        if (m_handle)
        {
            mpg123_delete(m_handle);
        }
    }
    Mpg123Handle(const Mpg123Handle&) = delete;
    Mpg123Handle& operator=(const Mpg123Handle&) = delete;

    mpg123_handle* get() const { return m_handle; }

private:
    mpg123_handle* m_handle = nullptr;
};

/// Accept every rate the library knows, mono or stereo, always as signed 16-bit.
bool configureOutput(mpg123_handle* handle)
{
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (mpg123_format_none(handle) != MPG123_OK)
    {
        return false;
    }
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
    {
        if (mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK)
        {
            return false;
        }
    }
    return true;
}

/// The bytes being decoded, read through libmpg123's reader hooks. A seekable reader lets the
/// library trim the encoder's delay and padding, so short effects start without a gap.
struct MemoryStream
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

mpg123_ssize_t readMemory(void* handle, void* buffer, size_t count)
{
    MemoryStream* stream = static_cast<MemoryStream*>(handle);
    const size_t n = std::min(count, stream->size - stream->position);
    std::memcpy(buffer, stream->data + stream->position, n);
    stream->position += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t seekMemory(void* handle, off_t offset, int whence)
{
    MemoryStream* stream = static_cast<MemoryStream*>(handle);
    const off_t size = static_cast<off_t>(stream->size);
    off_t base = 0;
    if (whence == SEEK_CUR)
    {
        base = static_cast<off_t>(stream->position);
    }
    else if (whence == SEEK_END)
    {
        base = size;
    }
    else if (whence != SEEK_SET)
    {
        return -1;
    }
    const off_t target = base + offset;
    if (target < 0 || target > size)
    {
        return -1;
    }
    stream->position = static_cast<size_t>(target);
    return target;
}

void appendSamples(PcmData& pcm, const unsigned char* bytes, size_t byteCount)
{
    const size_t count = byteCount / sizeof(int16_t);
    const size_t old = pcm.samples.size();
    pcm.samples.resize(old + count);
    std::memcpy(pcm.samples.data() + old, bytes, count * sizeof(int16_t));
}

/// Reads decoded output to the end of the stream. Returns false when the stream changed
/// its format part way, which a single buffer cannot hold; what came before is kept.
bool drainDecoder(mpg123_handle* handle, PcmData& pcm, const std::string& nameForLog)
{
    std::vector<unsigned char> chunk(64 * 1024);
    int stalls = 0;
    for (;;)
    {
        size_t done = 0;
        const int result = mpg123_read(handle, chunk.data(), chunk.size(), &done);
        if (done > 0 && pcm.channels > 0)
        {
            appendSamples(pcm, chunk.data(), done);
        }
        if (result == MPG123_NEW_FORMAT)
        {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(handle, &rate, &channels, &encoding);
            if (pcm.channels != 0 && (rate != pcm.sampleRate || channels != pcm.channels))
            {
                eng::log("Mp3Decoder: %s changes format part way, keeping the first part", nameForLog.c_str());
                return false;
            }
            pcm.sampleRate = rate;
            pcm.channels = channels;
            continue;
        }
        if (result == MPG123_DONE || result == MPG123_NEED_MORE)
        {
            return true;
        }
        if (result != MPG123_OK)
        {
            eng::log("Mp3Decoder: %s: %s", nameForLog.c_str(), mpg123_plain_strerror(result));
            return true;
        }
        // The library always makes progress on its input; guard against a stream that does not.
        stalls = done == 0 ? stalls + 1 : 0;
        if (stalls > 1000)
        {
            return true;
        }
    }
}

} // namespace

PcmData Mp3Decoder::decode(const uint8_t* data, size_t size, const std::string& nameForLog)
{
    PcmData pcm;
    if (!data || size == 0)
    {
        eng::log("Mp3Decoder: %s is empty", nameForLog.c_str());
        return pcm;
    }
    Mpg123Handle handle;
    MemoryStream stream{data, size, 0};
    if (!handle.get() || !configureOutput(handle.get()) ||
        mpg123_replace_reader_handle(handle.get(), readMemory, seekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle.get(), &stream) != MPG123_OK)
    {
        eng::log("Mp3Decoder: cannot start the decoder for %s", nameForLog.c_str());
        return pcm;
    }
    drainDecoder(handle.get(), pcm, nameForLog);
    mpg123_close(handle.get());

    // Drop a trailing half frame so every frame has all its channels.
    if (pcm.channels > 0)
    {
        pcm.samples.resize(pcm.frameCount() * static_cast<size_t>(pcm.channels));
    }
    if (pcm.empty())
    {
        eng::log("Mp3Decoder: %s holds no playable audio", nameForLog.c_str());
        return PcmData();
    }
    return pcm;
}

PcmData Mp3Decoder::decodeFile(const std::string& path)
{
    const std::vector<uint8_t> bytes = FileUtils::getInstance()->getFileData(path, "rb");
    if (bytes.empty())
    {
        eng::log("Mp3Decoder: cannot read %s", path.c_str());
        return PcmData();
    }
    return decode(bytes, path);
}

} // namespace eng
