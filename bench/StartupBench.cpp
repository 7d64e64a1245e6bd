// Start-up, from nothing to the first frame of the start menu, over the staged content
// (bin/Resources beside this program) and an enciphered save.
//
// BM_StartupInProcess: the application on the test host (null renderer, fixed 1/60 s
// frames, so the splash's 0.05 s wait costs no real time): the splash, every loader, the
// save database, the offline catch-up and the menu's first frame. The counters give each
// start-up step's share in ms, timed between its "start-up: <step>" log line and the next
// ("splash frames" runs from the end of the loaders to the start menu's scene being made,
// "start menu scene" to the end of the menu's first frame), and in parentheses the launch
// with the splash scene before the steps; the rest of the time is the host's own set-up
// and teardown.
// BM_StartupProcess: the whole game program offscreen, drawing every frame as a window does
// ("--headless --draw-all --fixed-dt"), from spawning it until the first frame of the start
// menu has been drawn and shown (the program logs "start-up: menu shown" after that frame's
// swap and a glFinish). Its counters split that time by the program's own "start-up: <step>"
// lines, timed here as they arrive on its standard error: "(program start)" is the spawn,
// the loader and main up to the first of them. What the program does after the menu (its
// teardown) is counted apart, in "(after the menu, to exit)", and not in the time. The steps
// the program runs on a thread beside the main one while it makes the window (the scene
// pictures, the catalogues and the save: its "start-up (ahead): <step>" lines) are counted
// as "(ahead) <step>", with "(ahead) all, from the spawn" for when that thread was done; the
// main thread's "waiting for the data loaders" is what of it did not hide.
// Argument 0: a fresh writable directory (first start: tables created, starter records
// written); 1: a save from an earlier start.
// With STARTUP_BENCH_BASELINE naming another build of the program (its Resources beside it),
// each iteration of BM_StartupProcess runs that one too, in turns with this build, so a
// change is measured side by side on the shared machine: its counters carry "baseline"
// before the step's name, and "baseline / this" is the ratio of the two menus' times.
// "median ms" (and "baseline median ms", "baseline / this, medians") are the runs' medians:
// a software GL driver now and then makes again drawing code it had kept on disk, which
// costs one run tens of ms and pulls the mean about.

#include "BenchSupport.h"
#include "BuildSettings.h"
#include "app/AppDelegate.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "platform/PlatformCalls.h"
#include "scene/StartMenuLayer.h"
#include "testing/TestHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

extern char** environ;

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
        host.runFrames(kFramesToMenu);
        menuDone = SteadyClock::now();
        menuShown = !host.findNodesOfClass<StartMenuLayer>().empty();
    }
    eng::setLogSink(nullptr, nullptr);
    if (steps.marks.empty())
    {
        return false;
    }
    stepMs["(launch and splash)"] += msBetween(launched, steps.marks.front().second);
    for (size_t i = 0; i < steps.marks.size(); ++i)
    {
        const SteadyClock::time_point end = i + 1 < steps.marks.size() ? steps.marks[i + 1].second : menuDone;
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

/// Frames the program runs: the menu's first frame is swapped at the start of the sixth.
constexpr int kProgramFrames = kFramesToMenu + 3;
constexpr const char* kStepPrefix = "start-up: ";
constexpr const char* kMenuShown = "start-up: menu shown";
/// Steps the program runs on a thread of its own beside the main thread's, ending in "done".
constexpr const char* kAheadPrefix = "start-up (ahead): ";
constexpr const char* kAheadDone = "done";

/// One run of the game program: when each start-up line came, after the spawn.
struct ProgramRun
{
    int status = -1;
    std::vector<std::pair<std::string, double>> steps;      ///< step name, ms after the spawn
    std::vector<std::pair<std::string, double>> aheadSteps; ///< the same, of the thread beside
    double menuShownMs = -1.0;
    double exitMs = 0.0;
};

/// The step a line starts: the text after the prefix up to a comma (the menu line carries
/// the program's own figure after one).
std::string stepName(const std::string& line, const char* prefix = kStepPrefix)
{
    const std::string rest = line.substr(std::string(prefix).size());
    return rest.substr(0, rest.find_first_of(",\n"));
}

/// Runs the game program to a little past the menu's first shown frame, reading its
/// standard error as it comes.
ProgramRun runGame(const std::string& path, const std::string& writable)
{
    ProgramRun run;
    std::vector<std::string> words = {path,    "--headless", "--draw-all", "--fixed-dt", "--frames",
                                      std::to_string(kProgramFrames), "--seed", "1", "--writable", writable,
                                      "--device-id", "startup-bench-device"};
    std::vector<char*> argv;
    for (std::string& word : words)
    {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    const SteadyClock::time_point spawned = SteadyClock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    FILE* errors = ::fdopen(pipeFds[0], "r");
    if (rc != 0 || !errors)
    {
        errors ? std::fclose(errors) : ::close(pipeFds[0]);
        return run;
    }
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    while ((length = ::getline(&line, &capacity, errors)) >= 0)
    {
        const double ms = msBetween(spawned, SteadyClock::now());
        const std::string text(line, static_cast<size_t>(length));
        if (text.rfind(kMenuShown, 0) == 0 && run.menuShownMs < 0.0)
        {
            run.menuShownMs = ms;
        }
        else if (text.rfind(kStepPrefix, 0) == 0 && run.menuShownMs < 0.0)
        {
            run.steps.emplace_back(stepName(text), ms);
        }
        else if (text.rfind(kAheadPrefix, 0) == 0 && run.menuShownMs < 0.0)
        {
            run.aheadSteps.emplace_back(stepName(text, kAheadPrefix), ms);
        }
    }
    std::free(line);
    std::fclose(errors);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    {
        run.status = WEXITSTATUS(status);
    }
    run.exitMs = msBetween(spawned, SteadyClock::now());
    return run;
}

/// Adds the run's share of each step to `stepMs`; false when the menu was not shown.
bool addSteps(const ProgramRun& run, std::map<std::string, double>& stepMs, const std::string& prefix = "")
{
    std::map<std::string, double> own;
    if (run.status != 0 || run.menuShownMs < 0.0 || run.steps.empty())
    {
        return false;
    }
    own["(program start)"] += run.steps.front().second;
    for (size_t i = 0; i < run.steps.size(); ++i)
    {
        const double end = i + 1 < run.steps.size() ? run.steps[i + 1].second : run.menuShownMs;
        own[run.steps[i].first] += end - run.steps[i].second;
    }
    own["(after the menu, to exit)"] += run.exitMs - run.menuShownMs;
    for (size_t i = 0; i + 1 < run.aheadSteps.size(); ++i)
    {
        own["(ahead) " + run.aheadSteps[i].first] +=
            run.aheadSteps[i + 1].second - run.aheadSteps[i].second;
    }
    if (!run.aheadSteps.empty() && run.aheadSteps.back().first == kAheadDone)
    {
        own["(ahead) all, from the spawn"] += run.aheadSteps.back().second;
    }
    for (const auto& [step, ms] : own)
    {
        stepMs[prefix + step] += ms;
    }
    return true;
}

double median(std::vector<double> values)
{
    if (values.empty())
    {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

/// The other build to run in turns with this one, empty when there is none.
std::string baselineProgram()
{
    const char* path = std::getenv("STARTUP_BENCH_BASELINE");
    return path && *path ? std::string(path) : std::string();
}

void BM_StartupProcess(benchmark::State& state)
{
    const bool existing = state.range(0) != 0;
    const std::string program = (programDir() / "switchback").string();
    const std::string baseline = baselineProgram();
    ScratchDir dir{"startupbench"};
    ScratchDir baselineDir{"startupbench-baseline"};
    std::map<std::string, double> stepMs;
    if (existing && (!addSteps(runGame(program, dir.path.string()), stepMs) ||
                     (!baseline.empty() && !addSteps(runGame(baseline, baselineDir.path.string()), stepMs))))
    {
        state.SkipWithError("the game program did not show the start menu");
        return;
    }
    stepMs.clear();
    int runs = 0;
    std::vector<double> ownMs;
    std::vector<double> baselineMs;
    for (auto _ : state)
    {
        auto writableFor = [&](const ScratchDir& base)
        {
            if (existing)
            {
                return base.path.string();
            }
            const fs::path fresh = base.path / std::to_string(runs);
            fs::create_directories(fresh);
            return fresh.string();
        };
        // In turns, and each first on every other run, so neither always starts on a machine
        // just left by the other.
        auto runBaseline = [&]
        {
            if (baseline.empty())
            {
                return true;
            }
            const ProgramRun other = runGame(baseline, writableFor(baselineDir));
            baselineMs.push_back(other.menuShownMs);
            return addSteps(other, stepMs, "baseline ");
        };
        const bool baselineFirst = runs % 2 == 1;
        if (baselineFirst && !runBaseline())
        {
            state.SkipWithError("the baseline program did not show the start menu");
            break;
        }
        const ProgramRun run = runGame(program, writableFor(dir));
        if (!addSteps(run, stepMs))
        {
            state.SkipWithError("the game program did not show the start menu");
            break;
        }
        if (!baselineFirst && !runBaseline())
        {
            state.SkipWithError("the baseline program did not show the start menu");
            break;
        }
        ++runs;
        ownMs.push_back(run.menuShownMs);
        state.SetIterationTime(run.menuShownMs / 1000.0);
    }
    for (const auto& [step, ms] : stepMs)
    {
        state.counters[step + " ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
    }
    const double ownMedian = median(ownMs);
    state.counters["median ms"] = ownMedian;
    if (!baseline.empty() && !ownMs.empty() && ownMedian > 0.0)
    {
        const double ownTotal = std::accumulate(ownMs.begin(), ownMs.end(), 0.0);
        const double baselineTotal = std::accumulate(baselineMs.begin(), baselineMs.end(), 0.0);
        state.counters["baseline / this"] = baselineTotal / ownTotal;
        state.counters["baseline median ms"] = median(baselineMs);
        state.counters["baseline / this, medians"] = median(baselineMs) / ownMedian;
    }
    state.SetLabel(existing ? "existing save" : "fresh save");
}
BENCHMARK(BM_StartupProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
