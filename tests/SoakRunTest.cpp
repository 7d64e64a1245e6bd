// --soak: race after race over every map of the catalogue in one process until the time is up.
#include "SoakRun.h"
#include "Options.h"
#include "data/MapInfoLoader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

/// The "map" of every result line in `output`, in order.
std::vector<std::string> racedMaps(const std::string& output)
{
    std::vector<std::string> maps;
    std::istringstream lines(output);
    std::string line;
    static const std::string kKey = "\"map\":\"";
    while (std::getline(lines, line))
    {
        const size_t at = line.find(kKey);
        if (line.rfind("{\"coins\"", 0) == 0 && at != std::string::npos)
        {
            const size_t from = at + kKey.size();
            maps.push_back(line.substr(from, line.find('"', from) - from));
        }
    }
    return maps;
}

} // namespace

TEST(SoakRun, TakesEveryMapModeByModeInFileOrder)
{
    MapInfoLoader* catalogue = MapInfoLoader::getInstance();
    ASSERT_TRUE(catalogue->initFromLines({
        "#MAPINFOS",
        "pvpMap1,a,pvp,1,1,country,1,1,0,600",
        "challenge2,b,challenge,1,1,country,1,1,0,600",
        "endless1,c,endless,1,1,country,1,1,0,0",
        "eventMap10,d,event,1,1,country,1,1,0,600",
        "challenge1,e,challenge,1,1,country,1,1,0,600",
    }));
    EXPECT_EQ(SoakRun::catalogueMaps(*catalogue),
              (std::vector<std::string>{"challenge2", "challenge1", "eventMap10", "pvpMap1", "endless1"}));
}

TEST(SoakRun, GoesRoundTheMapsUntilTheTimeIsUpBetweenRaces)
{
    testsupport::LogCapture log;
    SoakRun soak({"a", "b", "c"}, 100.0, 1000.0);
    const struct
    {
        double now;
        const char* map;
        int laps;
    } steps[] = {
        {1000.0, "a", 0}, {1010.0, "b", 0}, {1020.0, "c", 0},
        {1030.0, "a", 1}, {1099.9, "b", 1}, // a race due just before the end still runs
        {1100.0, "", 1},                    // one due at the end does not
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.now);
        EXPECT_EQ(soak.next(step.now), step.map);
        EXPECT_EQ(soak.lapsDone(), step.laps);
    }
    EXPECT_EQ(soak.racesStarted(), 5);
    EXPECT_EQ(log.count("soak: lap 1 done"), 1u);
    EXPECT_TRUE(log.saw("soak: time up after 5 races, 1 laps over 3 maps, 100 s"));

    // With no map there is nothing to race, however much time is left.
    EXPECT_EQ(SoakRun({}, 100.0, 0.0).next(0.0), "");
}

TEST(SoakRun, OptionTakesPositiveMinutesAndNoOtherRaceChoice)
{
    const struct
    {
        std::vector<std::string> args;
        double minutes; ///< 0: refused
    } cases[] = {
        {{"--soak", "30"}, 30.0},
        {{"--soak", "0.5", "--drive", "auto", "--headless"}, 0.5},
        {{"--soak", "0"}, 0.0},
        {{"--soak", "-5"}, 0.0},
        {{"--soak", "ten"}, 0.0},
        {{"--soak", "5m"}, 0.0},
        {{"--soak", "nan"}, 0.0},
        {{"--soak", "inf"}, 0.0},
        {{"--soak"}, 0.0},
        {{"--soak", "5", "--race", "challenge1"}, 0.0},
        {{"--soak", "5", "--script", "steps.txt"}, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string error;
        const std::optional<Options> options = parseOptions(c.args, error);
        if (c.minutes > 0.0)
        {
            ASSERT_TRUE(options) << error;
            EXPECT_DOUBLE_EQ(options->soakMinutes, c.minutes);
        }
        else
        {
            EXPECT_FALSE(options);
            EXPECT_FALSE(error.empty());
        }
    }
    std::string error;
    EXPECT_DOUBLE_EQ(parseOptions({}, error)->soakMinutes, 0.0);
}

TEST(SoakRunProgram, ChainsRacesInOneProcessInCatalogueOrder)
{
    // The frame budget, not the clock, ends this run: two races whatever the machine's speed
    // (challenge1 lasts about 4200 frames, challenge2 about 6300).
    testsupport::TempDir dir;
    const testsupport::RunResult run = testsupport::runGame(
        "--headless --fixed-dt --seed 1 --drive auto --soak 60 --frames 12000 --writable \"" + dir.string() +
        "\"");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> maps = racedMaps(run.output);
    ASSERT_GE(maps.size(), 2u) << run.output;
    EXPECT_EQ(maps[0], "challenge1");
    EXPECT_EQ(maps[1], "challenge2");
    EXPECT_EQ(run.output.find("cannot start a race"), std::string::npos) << run.output;
}

TEST(SoakRunProgram, EndsWithTheRaceRunningWhenTheTimeIsUp)
{
    // A few milliseconds: the first race always runs to its end, then the run stops with 0.
    testsupport::TempDir dir;
    const testsupport::RunResult run = testsupport::runGame(
        "--headless --fixed-dt --seed 1 --drive auto --soak 0.0001 --writable \"" + dir.string() + "\"");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(racedMaps(run.output), std::vector<std::string>{"challenge1"}) << run.output;
    EXPECT_NE(run.output.find("soak: time up after 1 races"), std::string::npos) << run.output;
}
