// Start-up, from nothing to the first frame of the start menu, over the staged content
// (bin/Resources beside this program) and an enciphered save.
//
// BM_StartupInProcess: the application on the test host (null renderer, fixed 1/60 s
// frames, so the splash's 0.05 s wait costs no real time): the splash, every loader, the
// save database, the offline catch-up and the menu's first frame. The counters give each
// start-up step's share in ms, timed between its "start-up: <step>" log line and the next
// ("menu music" runs to the end of the splash's first frame), and in parentheses the launch
// with the splash before the steps and the frames after them up to the menu's first; the
// rest of the time is the host's own set-up and teardown.
// BM_StartupProcess: the whole game program offscreen ("--headless --fixed-dt"), from
// spawning it to its exit after the menu's first frame: adds the program's own start, SDL,
// the GL context, audio and teardown.
// Argument 0: a fresh writable directory (first start: tables created, starter records
// written); 1: a save from an earlier start.

#include "BenchSupport.h"
#include "BuildSettings.h"
#include "app/AppDelegate.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "platform/PlatformCalls.h"
#include "scene/StartMenuLayer.h"
#include "testing/TestHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using benchsupport::programDir;
using benchsupport::ScratchDir;

using SteadyClock = std::chrono::steady_clock;

/// Frames a start takes to show the menu: the splash loads everything in its first frame
/// and gives way 0.05 s later; the menu has run a frame by the fifth.
constexpr int kFramesToMenu = 5;

/// When each "start-up: <step>" line was logged.
struct StepClock
{
    std::vector<std::pair<std::string, SteadyClock::time_point>> marks;

    static void sink(const std::string& line, void* context)
    {
        static const std::string kPrefix = "start-up: ";
        if (line.rfind(kPrefix, 0) == 0)
        {
            static_cast<StepClock*>(context)->marks.emplace_back(line.substr(kPrefix.size()), SteadyClock::now());
        }
    }
};

double msBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void installDeviceId()
{
    eng::PlatformCalls::getInstance()->registerStaticMethod(
        BuildSettings::kPlatformClass, "androidId", "()Ljava/lang/String;",
        [](const eng::PlatformArgs&) -> eng::PlatformValue { return std::string("startup-bench-device"); });
}

/// One start on a fresh test host; false when the menu did not come. `stepMs` gains each
/// step's time.
bool startOnce(const std::string& existingSave, std::map<std::string, double>& stepMs)
{
    StepClock steps;
    eng::setLogSink(&StepClock::sink, &steps);
    bool menuShown = false;
    SteadyClock::time_point launched;
    SteadyClock::time_point firstFrameDone;
    SteadyClock::time_point menuDone;
    {
        eng::TestHost host;
        if (!existingSave.empty())
        {
            eng::FileUtils::getInstance()->setWritablePath(existingSave);
        }
        AppDelegate app;
        launched = SteadyClock::now();
        app.applicationDidFinishLaunching();
        host.runFrames(1);
        firstFrameDone = SteadyClock::now();
        host.runFrames(kFramesToMenu - 1);
        menuDone = SteadyClock::now();
        menuShown = !host.findNodesOfClass<StartMenuLayer>().empty();
    }
    eng::setLogSink(nullptr, nullptr);
    if (steps.marks.empty())
    {
        return false;
    }
    stepMs["(launch and splash)"] += msBetween(launched, steps.marks.front().second);
    stepMs["(frames to the menu)"] += msBetween(firstFrameDone, menuDone);
    for (size_t i = 0; i < steps.marks.size(); ++i)
    {
        const SteadyClock::time_point end = i + 1 < steps.marks.size() ? steps.marks[i + 1].second : firstFrameDone;
        stepMs[steps.marks[i].first] += msBetween(steps.marks[i].second, end);
    }
    return menuShown;
}

void BM_StartupInProcess(benchmark::State& state)
{
    const bool existing = state.range(0) != 0;
    eng::setLogToStderr(false);
    eng::FileUtils* files = eng::FileUtils::getInstance();
    const std::vector<std::string> savedPaths = files->getSearchPaths();
    files->setSearchPaths({(programDir() / "Resources").string()});
    installDeviceId();
    ScratchDir saveDir{"startupbench"};
    const std::string existingSave = existing ? saveDir.path.string() + "/" : "";
    std::map<std::string, double> stepMs;
    if (existing && !startOnce(existingSave, stepMs))
    {
        state.SkipWithError("the start menu did not appear");
        return;
    }
    stepMs.clear();
    for (auto _ : state)
    {
        if (!startOnce(existingSave, stepMs))
        {
            state.SkipWithError("the start menu did not appear");
            break;
        }
    }
    for (const auto& [step, ms] : stepMs)
    {
        state.counters[step + " ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
    }
    files->setSearchPaths(savedPaths);
    eng::setLogToStderr(true);
    state.SetLabel(existing ? "existing save" : "fresh save");
}
BENCHMARK(BM_StartupInProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Runs the game program to the menu's first frame; its exit status.
int runGame(const std::string& writable)
{
    return benchsupport::runProgram("switchback", {"--headless", "--fixed-dt", "--frames", std::to_string(kFramesToMenu),
                                                   "--seed", "1", "--writable", writable, "--device-id",
                                                   "startup-bench-device"});
}

void BM_StartupProcess(benchmark::State& state)
{
    const bool existing = state.range(0) != 0;
    ScratchDir dir{"startupbench"};
    if (existing && runGame(dir.path.string()) != 0)
    {
        state.SkipWithError("the game program failed");
        return;
    }
    int run = 0;
    for (auto _ : state)
    {
        std::string writable = dir.path.string();
        if (!existing)
        {
            state.PauseTiming();
            writable = (dir.path / std::to_string(run++)).string();
            fs::create_directories(writable);
            state.ResumeTiming();
        }
        if (runGame(writable) != 0)
        {
            state.SkipWithError("the game program failed");
            break;
        }
    }
    state.SetLabel(existing ? "existing save" : "fresh save");
}
BENCHMARK(BM_StartupProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
