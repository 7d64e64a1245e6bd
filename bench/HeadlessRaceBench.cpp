// A whole headless race as a tester or CI runs it: the game program spawned offscreen on
// challenge1 with the unattended driver ("--headless --fixed-dt --race challenge1 --drive
// auto"), from spawning to its exit after the result line, on a fresh save each time.
//
// Each iteration runs the program twice in turns, once drawing only the frames it shows (the
// default) and once with --draw-all, so both figures come from the same moment of a shared
// machine. Counters: race seconds (the result line's raceTime) per wall second of each, the
// same without the program's start to the menu (a run of its own), and how many times faster
// the default is.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

/// One race of the program on a fresh save in `dir` (with `startOnly`, only the start to the
/// menu's fifth frame): the race seconds it reported, 0 when it failed (1 for a start that
/// worked); `wallSeconds` gets how long the program ran.
double raceOnce(const fs::path& dir, bool drawAll, double& wallSeconds, bool startOnly = false)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string out = (dir / "stdout.txt").string();
    std::vector<std::string> args = {"--headless", "--fixed-dt", "--seed",     "1",         "--race",
                                     "challenge1", "--drive",    "auto",       "--writable", dir.string()};
    if (drawAll)
    {
        args.emplace_back("--draw-all");
    }
    if (startOnly)
    {
        args.resize(4);
        args.insert(args.end(), {"--frames", "5", "--writable", dir.string()});
    }
    const auto start = std::chrono::steady_clock::now();
    const bool ran = benchsupport::runProgram("switchback", args, out) == 0;
    wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ran || startOnly)
    {
        return ran ? 1.0 : 0.0;
    }
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::string kKey = "\"raceTime\":";
    const size_t at = text.find(kKey);
    return at == std::string::npos ? 0.0 : std::strtod(text.c_str() + at + kKey.size(), nullptr);
}

void BM_HeadlessRaceProcess(benchmark::State& state)
{
    benchsupport::ScratchDir scratch{"racebench"};
    double raceSeconds[2] = {};
    double wallSeconds[2] = {};
    double startSeconds = 0.0;
    for (auto _ : state)
    {
        double start = 0.0;
        if (raceOnce(scratch.path / "start", false, start, true) <= 0.0)
        {
            state.SkipWithError("the game program did not start");
            return;
        }
        startSeconds += start;
        for (const bool drawAll : {false, true})
        {
            double wall = 0.0;
            const double race = raceOnce(scratch.path / (drawAll ? "all" : "shown"), drawAll, wall);
            if (race <= 0.0)
            {
                state.SkipWithError("the game program did not finish the race");
                return;
            }
            raceSeconds[drawAll] += race;
            wallSeconds[drawAll] += wall;
        }
    }
    const double shown = raceSeconds[0] / wallSeconds[0];
    const double all = raceSeconds[1] / wallSeconds[1];
    state.counters["race s per wall s (default)"] = shown;
    state.counters["race s per wall s (--draw-all)"] = all;
    state.counters["default faster x"] = shown / all;
    // The same without the program's own start on a fresh save (to the menu), timed apart.
    state.counters["race s per race wall s (default)"] = raceSeconds[0] / (wallSeconds[0] - startSeconds);
    state.counters["race s per race wall s (--draw-all)"] = raceSeconds[1] / (wallSeconds[1] - startSeconds);
    state.SetLabel("both runs of an iteration in turns, whole program");
}
BENCHMARK(BM_HeadlessRaceProcess)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
