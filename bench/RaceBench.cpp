// The race loop, over the staged content (bin/Resources beside this program) and a fresh
// save, driven by the unattended driver on a challenge map.
//
// BM_RaceFrameVsStep: one race frame against the bare b2World::Step of the same world, taken
// in turns on the same race a few seconds in, so both see the same bodies and contacts. The
// frame runs exactly one 1/60 s step, so frame_per_step - 1 is the share of everything the
// race does besides physics (the extra bare steps only make the world run twice as fast as
// the race clock; a decided race is replaced by a fresh one, off the clock). The unattended
// driver's decision is timed inside the frame and taken out of it, since players do not run
// it: frame_us and frame_per_step are the race without it, driver_us its own cost and
// with_driver_per_step the whole frame. Box2D leaves the pairing of proxies that moved or
// came in outside a step (the trailing wall set in place, new coins and fixtures) to the
// start of the next step; the frame finishes that pairing inside its own timing, since it
// is the frame's work and the bare step must not pay for it. Argument "draw" 0: the director has no renderer (no
// visit at all); 1: the null renderer (the tree is visited and batched, nothing reaches a
// device). A profile picks the two measured stretches out by their functions:
//   valgrind --tool=callgrind --toggle-collect='*BenchRace::frame*' --toggle-collect='*bareStep*'
// BM_HeadlessRace: whole races from the scene's creation to the result, on the test host's
// null renderer; sim_s_per_wall_s is the game time they cover per second of real time.
// BM_RaceFrameDrawnGL: race frames with the desktop build's GL renderer on an offscreen
// context (Mesa's software rasteriser here), each finished with glFinish, with the draw calls
// and vertices per frame, its clears and its draws without blending. The warm-up frames are
// finished before the clock starts.
// SB_BENCH_FRAMES=N in the environment runs BM_RaceFrameVsStep for exactly N frames, so two
// builds' profiles compare the same stretch of the same race.

#include "BenchSupport.h"
#include "app/AudioHelper.h"
#include "core/Director.h"
#include "node/Scene.h"
#include "race/AutoDriver.h"
#include "race/RaceGameNode.h"
#include "race/RaceOutcome.h"
#include "render/GLES2Renderer.h"
#include "render/NullRenderer.h"
#include "testing/TestHost.h"

#include <GLES2/gl2.h>
#include "SdlWindow.h"
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using benchsupport::secondsSince;
using benchsupport::SteadyClock;

constexpr const char* kMap = "challenge1";
constexpr const char* kCar = "newcar4";
/// Frames from the scene's creation to the measured stretch: the guide, the countdown and a
/// couple of seconds of driving.
constexpr int kWarmUpFrames = 6 * 60;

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
        m_seconds += secondsSince(start);
        return command;
    }

private:
    double& m_seconds;
};

/// A step of the race's world outside the race, as the race steps it.
[[gnu::noinline]] void bareStep(b2World* world)
{
    world->Step(GameNode::kPhysicsStep, GameNode::kVelocityIterations, GameNode::kPositionIterations);
    benchmark::ClobberMemory();
}

/// A race on the test host with the unattended driver, over the staged content and a save
/// of its own. The director draws with the renderer given (none: no drawing at all).
class BenchRace
{
public:
    explicit BenchRace(std::unique_ptr<eng::Renderer> renderer) : m_content(kCar)
    {
        eng::Director::getInstance()->setRenderer(std::move(renderer));
        // The program loads its sounds at start-up; a race frame should not decode one.
        AudioHelper::getInstance()->init();
        RaceOutcome::setResultObserver([this](const RaceResultRecord& record) { m_results.push_back(record); });
    }

    ~BenchRace() { RaceOutcome::setResultObserver(nullptr); }

    BenchRace(const BenchRace&) = delete;
    BenchRace& operator=(const BenchRace&) = delete;

    /// A new race on the map with the driver at the pedals, run `warmUpFrames` frames on;
    /// false when it could not be made.
    bool start(int warmUpFrames)
    {
        m_results.clear();
        m_race = m_content.runRace(kMap);
        if (!m_race)
        {
            return false;
        }
        m_race->setAutoDriver(std::make_unique<TimedAutoDriver>(m_driverSeconds));
        m_content.host().runFrames(warmUpFrames);
        return isRunning();
    }

    /// The race is under way and not yet decided.
    bool isRunning() const { return m_race && m_race->getRaceState() == RaceGameNode::kRunning; }
    /// The race has handed its result over.
    bool isDone() const { return !m_results.empty(); }
    /// One frame, with the broad-phase pairing it left for the next step; kept a call of
    /// its own (no tail call) for a profile's toggle.
    [[gnu::noinline]] void frame()
    {
        m_content.host().runFrames(1);
        if (b2World* w = world())
            const_cast<b2ContactManager&>(w->GetContactManager()).FindNewContacts();
        benchmark::ClobberMemory();
    }
    /// Seconds the driver has spent deciding, over every race of this object.
    double driverSeconds() const { return m_driverSeconds; }
    b2World* world() const { return m_race ? m_race->getWorld() : nullptr; }
    RaceGameNode* race() const { return m_race; }
    const std::vector<RaceResultRecord>& results() const { return m_results; }

private:
    benchsupport::RaceContent m_content;
    RaceGameNode* m_race = nullptr;
    std::vector<RaceResultRecord> m_results;
    double m_driverSeconds = 0.0;
};

/// Restarts the race when the last one was decided; false (benchmark skipped) when it cannot.
bool keepRacing(BenchRace& race, benchmark::State& state)
{
    if (race.isRunning() || race.start(kWarmUpFrames))
    {
        return true;
    }
    state.SkipWithError("the race could not be started");
    return false;
}

std::unique_ptr<eng::Renderer> quietNullRenderer()
{
    auto renderer = std::make_unique<eng::NullRenderer>();
    renderer->setRecordVertices(false);
    return renderer;
}

void BM_RaceFrameVsStep(benchmark::State& state)
{
    const bool draw = state.range(0) != 0;
    BenchRace race(draw ? quietNullRenderer() : nullptr);
    double frameSeconds = 0.0;
    double driverSeconds = 0.0;
    double stepSeconds = 0.0;
    for (auto _ : state)
    {
        if (!keepRacing(race, state))
        {
            break;
        }
        const double driverBefore = race.driverSeconds();
        SteadyClock::time_point start = SteadyClock::now();
        race.frame();
        const double frame = secondsSince(start);
        const double driver = race.driverSeconds() - driverBefore;
        start = SteadyClock::now();
        bareStep(race.world());
        const double step = secondsSince(start);
        frameSeconds += frame - driver;
        driverSeconds += driver;
        stepSeconds += step;
        state.SetIterationTime(frame - driver);
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && stepSeconds > 0.0)
    {
        state.counters["frame_us"] = frameSeconds / n * 1e6;
        state.counters["driver_us"] = driverSeconds / n * 1e6;
        state.counters["step_us"] = stepSeconds / n * 1e6;
        state.counters["frame_per_step"] = frameSeconds / stepSeconds;
        state.counters["with_driver_per_step"] = (frameSeconds + driverSeconds) / stepSeconds;
    }
    state.SetLabel(draw ? "null renderer" : "no renderer");
}
void framesFromEnvironment(benchmark::internal::Benchmark* benchmark)
{
    if (const char* frames = std::getenv("SB_BENCH_FRAMES"); frames && std::atoi(frames) > 0)
        benchmark->Iterations(std::atoi(frames));
}
BENCHMARK(BM_RaceFrameVsStep)
    ->ArgName("draw")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(framesFromEnvironment);

void BM_HeadlessRace(benchmark::State& state)
{
    BenchRace race(quietNullRenderer());
    double simulated = 0.0;
    double wall = 0.0;
    int finished = 0;
    for (auto _ : state)
    {
        const SteadyClock::time_point start = SteadyClock::now();
        if (!race.start(0))
        {
            state.SkipWithError("the race could not be started");
            break;
        }
        // The map's length at 2 m/s: a driver stuck for longer than that is a failure.
        const float length = race.race()->getEndPositionX() - race.race()->getCarStartPosition().x;
        const int budget = static_cast<int>(length / 2.0f * 60.0f);
        int frames = 1;
        for (; frames < budget && !race.isDone(); ++frames)
        {
            race.frame();
        }
        wall += secondsSince(start);
        simulated += frames * static_cast<double>(eng::TestHost::kFrameTime);
        if (!race.isDone())
        {
            state.SkipWithError("the race did not end");
            break;
        }
        finished += race.results().front().finished ? 1 : 0;
    }
    if (wall > 0.0)
    {
        state.counters["sim_s_per_wall_s"] = simulated / wall;
        state.counters["sim_s"] = benchmark::Counter(simulated, benchmark::Counter::kAvgIterations);
        state.counters["finished"] = benchmark::Counter(finished, benchmark::Counter::kAvgIterations);
    }
    state.SetLabel(kMap);
}
BENCHMARK(BM_HeadlessRace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RaceFrameDrawnGL(benchmark::State& state)
{
    // The test host's frame is the desktop window's default size.
    SdlWindow window;
    if (!window.open(1136, 640, true))
    {
        state.SkipWithError("no offscreen GLES 2 context");
        return;
    }
    // As the desktop build makes it: frames in flight bounded with fences.
    std::unique_ptr<eng::GLES2Renderer> gl = eng::GLES2Renderer::create(&SdlWindow::procAddress);
    if (!gl)
    {
        state.SkipWithError("the GL renderer could not be made");
        return;
    }
    const eng::GLES2Renderer* renderer = gl.get();
    BenchRace race(std::move(gl));
    // The warm-up's frames are drawn too: they must be done before the clock runs, or the
    // first timed frame pays for all of them.
    const auto startWarm = [&race]
    {
        const bool started = race.start(kWarmUpFrames);
        glFinish();
        return started;
    };
    if (!startWarm())
    {
        state.SkipWithError("the race could not be started");
        return;
    }
    double drawCalls = 0.0;
    double vertices = 0.0;
    double clears = 0.0;
    double unblended = 0.0;
    for (auto _ : state)
    {
        if (!race.isRunning())
        {
            state.PauseTiming();
            const bool started = startWarm();
            state.ResumeTiming();
            if (!started)
            {
                state.SkipWithError("the race could not be started");
                break;
            }
        }
        const SteadyClock::time_point start = SteadyClock::now();
        race.frame();
        glFinish();
        state.SetIterationTime(secondsSince(start));
        const eng::RenderStats& stats = renderer->getLastFrameStats();
        drawCalls += static_cast<double>(stats.drawCalls);
        vertices += static_cast<double>(stats.quads * 4 + stats.stripVertices);
        clears += renderer->getLastFrameClears();
        unblended += static_cast<double>(renderer->getLastFrameOpaqueDraws());
    }
    // One iteration is one frame: the counters are per frame.
    state.counters["drawCalls_per_frame"] = benchmark::Counter(drawCalls, benchmark::Counter::kAvgIterations);
    state.counters["vertices_per_frame"] = benchmark::Counter(vertices, benchmark::Counter::kAvgIterations);
    state.counters["clears_per_frame"] = benchmark::Counter(clears, benchmark::Counter::kAvgIterations);
    state.counters["unblended_per_frame"] = benchmark::Counter(unblended, benchmark::Counter::kAvgIterations);
    state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}
BENCHMARK(BM_RaceFrameDrawnGL)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
