/*
 * Turns MP3 data into interleaved signed 16-bit samples with libmpg123, either whole from memory
 * or piece by piece from an open file. Both ways set up a decoder handle alike: fix the output
 * format, install reader hooks, then open. The whole-file way drains the decoder into one buffer,
 * while the stream keeps its handle and file between reads and can seek back to the top to loop.
 * Failures are logged and come back as empty samples or a null stream. Two process-wide counters
 * record the frames decoded and the streams asked for.
 */
#include "audio/Mp3Decoder.h"

#include "base/Log.h"
#include "platform/FileUtils.h"

#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace eng
{

namespace
{

// Atomic, so that decoding on several threads loses no counts.
std::atomic<uint64_t> s_decodedFrames{0};
std::atomic<uint64_t> s_streamOpens{0};

// Counts frames, not samples: 8192 bytes of stereo are 4096 samples, so 2048 frames. Zero channels
// would divide by zero and is skipped.
void countDecoded(size_t byteCount, int channels)
{
    if (channels > 0)
    {
        s_decodedFrames += byteCount / sizeof(int16_t) / static_cast<size_t>(channels);
    }
}

/// Owns one decoder handle.
class Mpg123Handle
{
public:
    Mpg123Handle()
    {
        // Handles may be created on several threads, so call_once makes the library's set-up run
        // once and finish before the first mpg123_new.
        static std::once_flag s_initOnce;
        std::call_once(s_initOnce, [] { mpg123_init(); });
        int error = MPG123_OK;
        // Leaves a null handle on failure; callers test get() before using it.
        m_handle = mpg123_new(nullptr, &error);
    }
    ~Mpg123Handle()
    {
        if (m_handle)
        {
            mpg123_delete(m_handle);
        }
    }
    // A copy would delete the same handle twice.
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
    // Clears the library's default formats so that only those added below can come out. All the
    // sizeof(int16_t) arithmetic in the decoding code relies on this.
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
    // Borrowed bytes, which must outlive the decoding. `position` never passes `size`; readMemory
    // and seekMemory both keep to that.
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// Returns fewer bytes near the end and 0 at it, which the library takes as end of input. With size
// 1000, position 900 and count 4096 it copies 100.
mpg123_ssize_t readMemory(void* handle, void* buffer, size_t count)
{
    MemoryStream* stream = static_cast<MemoryStream*>(handle);
    const size_t n = std::min(count, stream->size - stream->position);
    std::memcpy(buffer, stream->data + stream->position, n);
    stream->position += n;
    return static_cast<mpg123_ssize_t>(n);
}

// Follows lseek: returns the new offset, or -1 with the position unchanged. With size 1000,
// SEEK_END and offset -128 give 872; a target equal to the size is allowed and makes the next read
// return 0.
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

mpg123_ssize_t readFile(void* handle, void* buffer, size_t count)
{
    std::FILE* file = static_cast<std::FILE*>(handle);
    const size_t n = std::fread(buffer, 1, count, file);
    // A short read still hands over its bytes; -1 is reported only when an error left nothing to
    // deliver.
    return n == 0 && std::ferror(file) ? -1 : static_cast<mpg123_ssize_t>(n);
}

off_t seekFile(void* handle, off_t offset, int whence)
{
    std::FILE* file = static_cast<std::FILE*>(handle);
    // fseeko returns just 0 on success, but the hook must report the resulting offset, hence
    // ftello.
    return fseeko(file, offset, whence) == 0 ? ftello(file) : -1;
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
        // Samples are taken before the result is looked at, because a call that ends the stream or
        // fails may still have delivered some.
        if (done > 0 && pcm.channels > 0)
        {
            appendSamples(pcm, chunk.data(), done);
            countDecoded(done, pcm.channels);
        }
        if (result == MPG123_NEW_FORMAT)
        {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(handle, &rate, &channels, &encoding);
            // Zero channels means no format has been seen yet, so the first report is adopted. A
            // later report of the same rate and channels changes nothing.
            if (pcm.channels != 0 && (rate != pcm.sampleRate || channels != pcm.channels))
            {
                eng::log("Mp3Decoder: %s changes format part way, keeping the first part",
                         nameForLog.c_str());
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
            // A decoding error ends the loop but keeps what was already appended; false is
            // reserved for a change of format.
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
    // The library holds this object's address from mpg123_open_handle on, so it must stay in place
    // until mpg123_close.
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
        // Returns a fresh object so that no rate or channel count is left over from a stream
        // without samples.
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

uint64_t Mp3Decoder::getDecodedFrameTotal()
{
    return s_decodedFrames.load();
}

// ---- Streaming ----

struct Mp3Stream::Impl
{
    Mpg123Handle handle;
    std::FILE* file = nullptr;
    std::string path;
    uint64_t framesThisPass = 0; ///< since the last start from the top
    int stalls = 0;

    // The decoder is closed before the file its hooks read from. The handle itself is deleted
    // afterwards, when the members are destroyed.
    ~Impl()
    {
        if (handle.get())
        {
            mpg123_close(handle.get());
        }
        if (file)
        {
            std::fclose(file);
        }
    }
};

Mp3Stream::Mp3Stream(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
}

// Defined here because destroying the unique_ptr needs the complete Impl.
Mp3Stream::~Mp3Stream() = default;

uint64_t Mp3Stream::getOpenTotal()
{
    return s_streamOpens.load();
}

std::unique_ptr<Mp3Stream> Mp3Stream::open(const std::string& path)
{
    // Counted before the file is looked up, so failed opens count too.
    ++s_streamOpens;
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    // Owns the handle and the file from here on, so each early return below releases both.
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->file = fullPath.empty() ? nullptr : std::fopen(fullPath.c_str(), "rb");
    if (!impl->file)
    {
        eng::log("Mp3Stream: cannot open %s", path.c_str());
        return nullptr;
    }
    mpg123_handle* handle = impl->handle.get();
    if (!handle || !configureOutput(handle) ||
        mpg123_replace_reader_handle(handle, readFile, seekFile, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, impl->file) != MPG123_OK)
    {
        eng::log("Mp3Stream: cannot start the decoder for %s", path.c_str());
        return nullptr;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // Rejecting zero channels here is what keeps the frame size in readSome from being zero.
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0)
    {
        eng::log("Mp3Stream: %s holds no MP3 audio", path.c_str());
        return nullptr;
    }
    std::unique_ptr<Mp3Stream> stream(new Mp3Stream(std::move(impl)));
    stream->m_channels = channels;
    stream->m_sampleRate = rate;
    const off_t frames = mpg123_length(handle);
    // 441000 frames at 44100 Hz give 10 seconds; an unknown length, reported as a negative number,
    // gives 0.
    stream->m_lengthSeconds = frames > 0 ? static_cast<double>(frames) / static_cast<double>(rate) : 0.0;
    return stream;
}

// Makes one decoder call and returns the whole frames it gave. That may be 0 before the end, so
// read calls it in a loop and relies on m_atEnd to know when a pass is over.
size_t Mp3Stream::readSome(int16_t* out, size_t frames)
{
    const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(m_channels);
    size_t done = 0;
    const int result = mpg123_read(m_impl->handle.get(), out, frames * frameBytes, &done);
    const size_t got = done / frameBytes;
    countDecoded(got * frameBytes, m_channels);
    m_impl->framesThisPass += got;
    bool passEnded = result == MPG123_DONE || result == MPG123_NEED_MORE;
    if (result == MPG123_NEW_FORMAT)
    {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        mpg123_getformat(m_impl->handle.get(), &rate, &channels, &encoding);
        // A report of the format already in use lets the pass go on; a different one ends it,
        // since the caller's buffer is laid out for the first.
        if (rate != m_sampleRate || channels != m_channels)
        {
            eng::log("Mp3Stream: %s changes format part way, playing the first part", m_impl->path.c_str());
            passEnded = true;
        }
    }
    else if (!passEnded && result != MPG123_OK)
    {
        eng::log("Mp3Stream: %s: %s", m_impl->path.c_str(), mpg123_plain_strerror(result));
        passEnded = true;
    }
    // The library always makes progress on its input; guard against a stream that does not.
    m_impl->stalls = got == 0 ? m_impl->stalls + 1 : 0;
    if (passEnded || m_impl->stalls > 1000)
    {
        m_impl->stalls = 0;
        m_atEnd = true;
    }
    return got;
}

bool Mp3Stream::rewind()
{
    // A pass that gave nothing would give nothing again: no endless spinning on an empty track.
    if (m_impl->framesThisPass == 0 || mpg123_seek(m_impl->handle.get(), 0, SEEK_SET) < 0)
    {
        return false;
    }
    // Each pass has to give frames of its own before another rewind is granted.
    m_impl->framesThisPass = 0;
    m_atEnd = false;
    return true;
}

// Fills `pcm` with exactly `frames` frames unless the track ends and cannot loop. Asked for 1000
// with 300 left, a looping track gives those 300 and then 700 from its top; without looping the
// result is 300.
void Mp3Stream::read(size_t frames, bool loop, PcmData& pcm)
{
    pcm.channels = m_channels;
    pcm.sampleRate = m_sampleRate;
    pcm.samples.resize(frames * static_cast<size_t>(m_channels));
    size_t filled = 0;
    // Fullness is tested first, so a buffer filled exactly at the track's end does not rewind; the
    // next call does. rewind runs only at the end of a looping track, and its failure stops the
    // loop.
    while (filled < frames && !(m_atEnd && !(loop && rewind())))
    {
        filled += readSome(pcm.samples.data() + filled * static_cast<size_t>(m_channels), frames - filled);
    }
    // Cuts off the unfilled tail; no samples at all means that nothing is left to play.
    pcm.samples.resize(filled * static_cast<size_t>(m_channels));
}

} // namespace eng
