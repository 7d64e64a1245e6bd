// The endless ground, over the staged content (bin/Resources beside this program).
//
// BM_GenerateEndlessMap: a whole endless map from the terrain record of each endless map:
// 2500 segments, the ceiling of a cave, the tree, fuel, coin, stone and bridge indexes and
// the checkpoints.
// BM_EndlessFrameVsStep: one frame of a race on an endless map against the bare
// b2World::Step of the same world, taken in turns a few seconds into the race (the frame
// runs exactly one 1/60 s step; frame_per_step - 1 is the share of everything the race does
// besides physics), with no renderer (draw 0) or the null renderer (draw 1), which also
// counts the frame's draw calls. As in the challenge-map bench, the unattended driver's
// decision is timed inside the frame and taken out of it (players do not run it): frame_us
// and frame_per_step are the race without it, driver_us its own cost. The frame also
// finishes the broad-phase pairing of what it streamed in or moved outside the step (new
// edges, coins, stones), which Box2D would otherwise leave to the bare step. A profile of
// the two measured stretches alone:
//   valgrind --tool=callgrind --toggle-collect='*endlessFrame*' --toggle-collect='*bareStep*'
// SB_BENCH_FRAMES=N in the environment runs BM_EndlessFrameVsStep for exactly N frames, so
// two builds' profiles compare the same stretch of the same race.

#include "BenchSupport.h"
#include "app/AudioHelper.h"
#include "base/Log.h"
#include "base/Ref.h"
#include "core/Director.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/AutoTerrainGenerator.h"
#include "level/GameNodeParamLoader.h"
#include "node/Scene.h"
#include "platform/FileUtils.h"
#include "race/AutoDriver.h"
#include "race/RaceGameNode.h"
#include "render/NullRenderer.h"
#include "save/DBHandler.h"
#include "testing/TestHost.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kMaps[] = {"endless1", "endless2", "endless3", "endless4", "endless5"};
constexpr int kWarmUpFrames = 8 * 60;

/// The unattended driver, adding the time of its decisions to `seconds`.
class TimedAutoDriver : public AutoDriver
{
public:
    explicit TimedAutoDriver(double& seconds) : m_seconds(seconds) {}

    using AutoDriver::chooseCommand;
    int chooseCommand(const HeroCar& car) override
    {
        const SteadyClock::time_point start = SteadyClock::now();
        const int command = AutoDriver::chooseCommand(car);
        m_seconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
        return command;
    }

private:
    double& m_seconds;
};

/// One race frame with the pairing it left for the next step; a call of its own for a
/// profile's toggle.
[[gnu::noinline]] void endlessFrame(eng::TestHost& host, b2World* world)
{
    host.runFrames(1);
    const_cast<b2ContactManager&>(world->GetContactManager()).FindNewContacts();
    benchmark::ClobberMemory();
}

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

/// Staged catalogues, search paths and a save of its own, undone at the end.
class StagedContent
{
public:
    explicit StagedContent(std::unique_ptr<eng::Renderer> renderer = nullptr)
    {
        eng::setLogToStderr(false);
        eng::FileUtils* files = eng::FileUtils::getInstance();
        m_savedSearchPaths = files->getSearchPaths();
        files->setSearchPaths({(benchsupport::programDir() / "Resources").string()});
        eng::Director::getInstance()->setRenderer(std::move(renderer));
        AudioHelper::getInstance()->init();
        m_ready = GameDataLoader::getInstance()->init() && MapInfoLoader::getInstance()->init() &&
                  GameNodeParamLoader::getInstance()->init() && AutoTerrainConfigLoader::getInstance()->init() &&
                  RoleUpgradeInfoLoader::getInstance()->init() &&
                  DBHandler::getInstance()->initWithFile(m_host.getWritablePath() + DBHandler::kFileName, "");
        CarInfo_DB car = DBHandler::newCarAtMinimum("newcar4");
        m_ready = m_ready && DBHandler::getInstance()->updateCar(car);
        m_carId = m_ready ? car.id : 0;
    }
    ~StagedContent()
    {
        m_host.runScene(eng::Scene::create());
        m_host.runFrames(1);
        eng::ReleasePool::getInstance()->drain();
        DBHandler::getInstance()->close();
        eng::FileUtils::getInstance()->setSearchPaths(m_savedSearchPaths);
        eng::setLogToStderr(true);
    }
    StagedContent(const StagedContent&) = delete;
    StagedContent& operator=(const StagedContent&) = delete;

    bool ready() const { return m_ready; }
    eng::TestHost& host() { return m_host; }
    /// Seconds the driver has spent deciding, over every race started here.
    double driverSeconds() const { return m_driverSeconds; }

    /// A race on `map` with the driver, `warmUpFrames` frames in; null when it cannot start.
    RaceGameNode* startRace(const std::string& map)
    {
        eng::Scene* scene = RaceGameNode::scene(map, {m_carId});
        if (!scene)
            return nullptr;
        m_host.runScene(scene);
        const auto races = m_host.findNodesOfClass<RaceGameNode>();
        if (races.size() != 1)
            return nullptr;
        races.front()->setAutoDriver(std::make_unique<TimedAutoDriver>(m_driverSeconds));
        m_host.runFrames(kWarmUpFrames);
        return races.front()->getRaceState() == RaceGameNode::kRunning ? races.front() : nullptr;
    }

private:
    eng::TestHost m_host;
    std::vector<std::string> m_savedSearchPaths;
    bool m_ready = false;
    int m_carId = 0;
    double m_driverSeconds = 0.0;
};

void BM_GenerateEndlessMap(benchmark::State& state)
{
    StagedContent content;
    const char* map = kMaps[state.range(0)];
    AutoTerrainRecords records = AutoTerrainRecords::lookUp(map);
    records.mend();
    srand48(1);
    size_t outline = 0;
    size_t ceiling = 0;
    for (auto _ : state)
    {
        AutoTerrainGenerator generator;
        generator.generate(records, eng::Vec2(-800.0f, 320.0f), eng::Vec2(1600.0f, 320.0f));
        const std::vector<eng::Vec2> checkPoints = generator.buildCheckPoints(6.0f);
        benchmark::DoNotOptimize(checkPoints.data());
        outline = generator.getOutline().size();
        ceiling = generator.getCeiling().size();
    }
    state.counters["outline"] = static_cast<double>(outline);
    state.counters["ceiling"] = static_cast<double>(ceiling);
    state.SetLabel(map);
}
BENCHMARK(BM_GenerateEndlessMap)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

[[gnu::noinline]] void bareStep(b2World* world)
{
    world->Step(GameNode::kPhysicsStep, GameNode::kVelocityIterations, GameNode::kPositionIterations);
    benchmark::ClobberMemory();
}

void BM_EndlessFrameVsStep(benchmark::State& state)
{
    const bool draw = state.range(1) != 0;
    eng::NullRenderer* null = nullptr;
    std::unique_ptr<eng::Renderer> renderer;
    if (draw)
    {
        auto made = std::make_unique<eng::NullRenderer>();
        made->setRecordVertices(false);
        null = made.get();
        renderer = std::move(made);
    }
    StagedContent content(std::move(renderer));
    const char* map = kMaps[state.range(0)];
    RaceGameNode* race = content.ready() ? content.startRace(map) : nullptr;
    double frameSeconds = 0.0;
    double stepSeconds = 0.0;
    double driverSeconds = 0.0;
    double drawCalls = 0.0;
    double mostCalls = 0.0;
    int restarts = 0;
    for (auto _ : state)
    {
        if (!race || race->getRaceState() != RaceGameNode::kRunning)
        {
            race = content.startRace(map);
            ++restarts;
        }
        if (!race)
        {
            state.SkipWithError("the endless race could not be started");
            break;
        }
        const double driverBefore = content.driverSeconds();
        SteadyClock::time_point start = SteadyClock::now();
        endlessFrame(content.host(), race->getWorld());
        const double driver = content.driverSeconds() - driverBefore;
        const double frame = secondsSince(start) - driver;
        start = SteadyClock::now();
        bareStep(race->getWorld());
        stepSeconds += secondsSince(start);
        frameSeconds += frame;
        driverSeconds += driver;
        state.SetIterationTime(frame);
        if (null)
        {
            const double calls = static_cast<double>(null->getLastFrameStats().drawCalls);
            drawCalls += calls;
            mostCalls = std::max(mostCalls, calls);
        }
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && stepSeconds > 0.0)
    {
        state.counters["frame_us"] = frameSeconds / n * 1e6;
        state.counters["step_us"] = stepSeconds / n * 1e6;
        state.counters["driver_us"] = driverSeconds / n * 1e6;
        state.counters["frame_per_step"] = frameSeconds / stepSeconds;
        state.counters["races_restarted"] = restarts;
        if (draw)
        {
            state.counters["drawCalls"] = drawCalls / n;
            state.counters["drawCalls_max"] = mostCalls;
        }
    }
    state.SetLabel(std::string(map) + (draw ? ", null renderer" : ", no renderer"));
}
void framesFromEnvironment(benchmark::internal::Benchmark* benchmark)
{
    if (const char* frames = std::getenv("SB_BENCH_FRAMES"); frames && std::atoi(frames) > 0)
        benchmark->Iterations(std::atoi(frames));
}
BENCHMARK(BM_EndlessFrameVsStep)
    ->ArgNames({"map", "draw"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(framesFromEnvironment);

} // namespace
