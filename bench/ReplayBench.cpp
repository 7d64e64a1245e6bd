// Replays, over the staged content (bin/Resources beside this program).
//
// BM_RecordingShareOfRaceFrame: one race frame (the recording included) and, in turns on the
// same running race, what the recording alone costs a frame (a sample of the driven car every
// eighth frame, as the race takes them); record_share = recording ÷ frame.
// BM_ReadReplay: reading a three-minute run of a car of ten parts from its file (1440 samples,
// 190 KB), as a race does at its start.
// BM_PoseGhost: posing the ghost's picture for one frame, the race clock 1/60 s on each time.

#include "BenchSupport.h"
#include "core/Director.h"
#include "node/Layer.h"
#include "node/Scene.h"
#include "platform/FileUtils.h"
#include "race/AutoDriver.h"
#include "race/RaceGameNode.h"
#include "replay/RaceReplay.h"
#include "replay/RepPlayer.h"
#include "replay/TurveloRepObj.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using benchsupport::secondsSince;
using benchsupport::SteadyClock;

constexpr const char* kCar = "newcar4";
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kRunSeconds = 180.0f;

/// The staged content's catalogues and a save with the starter car, on the test host.
class BenchGame : public benchsupport::RaceContent
{
public:
    BenchGame() : RaceContent(kCar) {}

    /// A race on challenge1 under the driver, a few seconds in; null when it cannot be made.
    RaceGameNode* startRace()
    {
        RaceGameNode* race = runRace("challenge1");
        if (!race)
            return nullptr;
        race->setAutoDriver(std::make_unique<AutoDriver>());
        host().runFrames(6 * 60);
        return race;
    }
};

/// A run of `seconds` of one car of ten parts, sampled every 0.125 s.
TURVELO::CTurveloRepObj syntheticRun(float seconds)
{
    const std::vector<std::string> parts = {"carBody", "wheel1", "wheel2", "human", "stick",
                                            "attachment1", "attachment2", "carBody2", "door", "roof"};
    TURVELO::CTurveloRepObj run;
    run.setMapKey("challenge1");
    run.addCarChange(kCar, 0.0f);
    run.addCarComponents({kCar, parts});
    for (float t = kFrame; t <= seconds; t += 0.125f)
    {
        TURVELO::REP_POS_SEQUENCE sample;
        sample.time = t;
        for (size_t i = 0; i < parts.size(); ++i)
            sample.poses[parts[i]] = {{t * 400.0f + static_cast<float>(i) * 10.0f, 1000.0f + t}, t * 3.0f};
        run.addSample(std::move(sample));
    }
    return run;
}

void BM_RecordingShareOfRaceFrame(benchmark::State& state)
{
    BenchGame game;
    RaceGameNode* race = game.isReady() ? game.startRace() : nullptr;
    if (!race)
    {
        state.SkipWithError("the race could not be started");
        return;
    }
    RaceReplay recorder;
    recorder.carChanged(kCar, 0.0f);
    float raceTime = 0.0f;
    double frameSeconds = 0.0;
    double recordSeconds = 0.0;
    for (auto _ : state)
    {
        if (race->getRaceState() != RaceGameNode::kRunning)
        {
            race = game.startRace();
            if (!race)
            {
                state.SkipWithError("the race could not be restarted");
                break;
            }
        }
        SteadyClock::time_point start = SteadyClock::now();
        game.host().runFrames(1);
        const double frame = secondsSince(start);
        raceTime += kFrame;
        start = SteadyClock::now();
        recorder.recordFrame(kFrame, raceTime, race->getHero());
        const double record = secondsSince(start);
        frameSeconds += frame;
        recordSeconds += record;
        state.SetIterationTime(frame);
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && frameSeconds > 0.0)
    {
        state.counters["frame_us"] = frameSeconds / n * 1e6;
        state.counters["record_us"] = recordSeconds / n * 1e6;
        state.counters["record_share"] = recordSeconds / frameSeconds;
    }
}
BENCHMARK(BM_RecordingShareOfRaceFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReadReplay(benchmark::State& state)
{
    benchsupport::ScratchDir dir("sb-replay-bench");
    const std::string saved = eng::FileUtils::getInstance()->getWritablePathSetting();
    eng::FileUtils::getInstance()->setWritablePath(dir.path.string());
    if (!syntheticRun(kRunSeconds).write("run.rep"))
    {
        state.SkipWithError("the run could not be written");
        return;
    }
    const std::string path = (dir.path / "run.rep").string();
    size_t samples = 0;
    for (auto _ : state)
    {
        TURVELO::CTurveloRepObj run;
        if (!run.read(path))
        {
            state.SkipWithError("the run did not read");
            break;
        }
        samples = run.getSamples().size();
        benchmark::DoNotOptimize(run);
    }
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    eng::FileUtils::getInstance()->setWritablePath(saved);
}
BENCHMARK(BM_ReadReplay)->Unit(benchmark::kMillisecond);

void BM_PoseGhost(benchmark::State& state)
{
    BenchGame game;
    if (!game.isReady())
    {
        state.SkipWithError("the catalogue could not be read");
        return;
    }
    const TURVELO::CTurveloRepObj run = syntheticRun(kRunSeconds);
    eng::RefPtr<eng::Layer> layer(eng::Layer::create());
    auto player = std::make_unique<CRepPlayer>(run, layer.get());
    if (!player->getShownPicture())
    {
        state.SkipWithError("no ghost picture");
        return;
    }
    float t = 0.0f;
    for (auto _ : state)
    {
        t += kFrame;
        if (t > kRunSeconds)
        {
            state.PauseTiming();
            player = std::make_unique<CRepPlayer>(run, layer.get());
            t = kFrame;
            state.ResumeTiming();
        }
        player->updateRepFrame(t);
    }
    state.counters["parts"] = static_cast<double>(player->getShownPicture()->getParts().size());
}
BENCHMARK(BM_PoseGhost)->Unit(benchmark::kNanosecond);

} // namespace
