// Starting background music, over the staged tracks (bin/Resources beside this program).
//
// BM_MusicStartWholeDecode: what starting a track used to cost: the whole file decoded into
// one buffer, then played.
// BM_MusicStartStreamed: what it costs now: the file opened and, on a device, the first few
// buffers decoded and queued (MusicStream); on the silent output only the headers are read.
// Argument 0: the menu music, 1: the race music (started when the countdown ends).
// Argument 1: 0 the silent output (tests, no device), 1 OpenAL on its null device (the work a
// real device costs, without a sound card). The counter "decodedFrames" is PCM decoded per start.

#include "app/SoundPaths.h"
#include "audio/AudioBackend.h"
#include "audio/Mp3Decoder.h"
#include "audio/MusicStream.h"
#include "base/Log.h"
#include "platform/FileUtils.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace
{

const char* trackOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? SoundPaths::kMainInterfaceMusic : SoundPaths::kGameLevelMusic;
}

/// The output the benchmark asks for, with the staged resources on the search path; null
/// (and the benchmark skipped) when OpenAL has no null device here.
std::unique_ptr<eng::AudioBackend> prepare(benchmark::State& state)
{
    std::error_code ec;
    const fs::path resources = fs::read_symlink("/proc/self/exe", ec).parent_path() / "Resources";
    eng::FileUtils::getInstance()->setSearchPaths({resources.string()});
    eng::setLogToStderr(false);
    if (state.range(1) == 0)
    {
        return eng::createSilentAudioBackend();
    }
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::unique_ptr<eng::AudioBackend> backend = eng::createOpenALAudioBackend();
    if (!backend)
    {
        state.SkipWithError("OpenAL has no null device");
    }
    return backend;
}

void reportDecoded(benchmark::State& state, uint64_t before)
{
    state.counters["decodedFrames"] =
        benchmark::Counter(static_cast<double>(eng::Mp3Decoder::getDecodedFrameTotal() - before),
                           benchmark::Counter::kAvgIterations);
}

void BM_MusicStartWholeDecode(benchmark::State& state)
{
    std::unique_ptr<eng::AudioBackend> backend = prepare(state);
    if (!backend)
    {
        return;
    }
    const unsigned source = backend->createSource();
    const char* track = trackOf(state);
    const uint64_t before = eng::Mp3Decoder::getDecodedFrameTotal();
    for (auto _ : state)
    {
        const unsigned buffer = backend->createBuffer(eng::Mp3Decoder::decodeFile(track));
        benchmark::DoNotOptimize(backend->play(source, buffer, true, 1.0f, 1.0f));
        state.PauseTiming();
        backend->stop(source);
        backend->destroyBuffer(buffer);
        state.ResumeTiming();
    }
    reportDecoded(state, before);
}

void BM_MusicStartStreamed(benchmark::State& state)
{
    std::unique_ptr<eng::AudioBackend> backend = prepare(state);
    if (!backend)
    {
        return;
    }
    const unsigned source = backend->createSource();
    const char* track = trackOf(state);
    const uint64_t before = eng::Mp3Decoder::getDecodedFrameTotal();
    for (auto _ : state)
    {
        if (state.range(1) == 0)
        {
            // What the engine does without a device: the headers give the length to time.
            const std::unique_ptr<eng::Mp3Stream> file = eng::Mp3Stream::open(track);
            const unsigned buffer = backend->createSilenceBuffer(file ? file->getLengthSeconds() : 0.0);
            benchmark::DoNotOptimize(backend->play(source, buffer, true, 1.0f, 1.0f));
            state.PauseTiming();
            backend->destroyBuffer(buffer);
            state.ResumeTiming();
            continue;
        }
        std::unique_ptr<eng::MusicStream> stream = eng::MusicStream::start(*backend, source, track, true);
        benchmark::DoNotOptimize(stream.get());
        state.PauseTiming();
        stream.reset();
        state.ResumeTiming();
    }
    reportDecoded(state, before);
}

void trackAndOutput(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"track", "openal"})->Unit(benchmark::kMillisecond);
    for (const int output : {0, 1})
    {
        for (const int track : {0, 1})
        {
            bench->Args({track, output});
        }
    }
}

} // namespace

BENCHMARK(BM_MusicStartWholeDecode)->Apply(trackAndOutput);
BENCHMARK(BM_MusicStartStreamed)->Apply(trackAndOutput);
