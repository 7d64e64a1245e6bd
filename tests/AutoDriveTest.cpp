// The unattended driver: its choices on car states, whole races it drives on the test host
// (every shipped challenge map with a new player's car), the result line, the --drive
// option and the quick-play car list of --race.

#include "core/Director.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/GameNodeParamLoader.h"
#include "net/EventInfo.h"
#include "net/HttpClient.h"
#include "net/NetEvent.h"
#include "node/Scene.h"
#include "race/AutoDriver.h"
#include "race/RaceGameNode.h"
#include "race/RaceOutcome.h"
#include "save/DBHandler.h"
#include "testing/TestHost.h"

#include "Options.h"
#include "support/GameSetup.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr int kNone = HeroCarRace::kCommandNone;
constexpr int kGas = HeroCarRace::kCommandAccelerate;
constexpr int kBrake = HeroCarRace::kCommandBrake;

using testsupport::runGame;
using testsupport::RunResult;

// Overlapping hits count too, since the search goes on one character after the last hit: "aa" is
// found twice in "aaa". The quick-play test uses this to count the cars a run logged.
size_t countOf(const std::string& text, const std::string& fragment)
{
    size_t count = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++count;
    return count;
}
} // namespace

// The states go straight to the static chooseCommand(), so no race, world or frame runs here. A
// row is a single moment: what the car did before it matters only as far as the spin and air time
// fields carry it.
TEST(AutoDriver, ChoosesThePedalFromTheCarAndTheGroundAhead)
{
    // Fields: angle, spin, in the air, speed, ground slope, slope ahead, clearance, air
    // time, minimum air time, stones ahead. On the ground the clearance is the usual ride height.
    struct Case
    {
        const char* name;
        AutoDriveState state;
        int command;
    };
    // Neighbouring rows close in on a threshold: on level ground 5 is still gas, 9 coasts and 10
    // brakes, while with stones ahead 6.5 coasts and 7.5 brakes. Moving a limit in the driver past
    // one of these speeds flips that row. Fields left off at the end of a row take their defaults,
    // so a short row sets no air time and no stones.
    const std::vector<Case> cases = {
        // Speed on the ground.
        {"level ground below cruising speed", {0.0f, 0.0f, false, 5.0f, 0.0f, 0.0f, 0.6f}, kGas},
        {"above cruising speed: coast", {0.0f, 0.0f, false, 9.0f, 0.0f, 0.0f, 0.6f}, kNone},
        {"well above cruising speed: brake", {0.0f, 0.0f, false, 10.0f, 0.0f, 0.0f, 0.6f}, kBrake},
        {"downhill above the downhill speed: coast", {-0.29f, 0.0f, false, 7.0f, -0.3f, -0.3f, 0.6f}, kNone},
        {"downhill and fast: brake", {-0.29f, 0.0f, false, 8.0f, -0.3f, -0.3f, 0.6f}, kBrake},
        {"a descent ahead on the level: slow down", {0.0f, 0.0f, false, 8.0f, 0.0f, -0.3f, 0.6f}, kBrake},
        {"the ground bends away ahead: coast, never brake",
         {0.1f, 0.0f, false, 10.0f, 0.1f, -0.3f, 0.6f},
         kNone},
        {"up a kicker: full throttle above cruising speed",
         {0.34f, 0.0f, false, 9.0f, 0.35f, -0.3f, 0.6f},
         kGas},
        {"stones ahead on the level: coast above the stone speed",
         {0.0f, 0.0f, false, 6.5f, 0.0f, 0.0f, 0.6f, 0.0f, 0.0f, true},
         kNone},
        {"stones ahead on the level and fast: brake",
         {0.0f, 0.0f, false, 7.5f, 0.0f, 0.0f, 0.6f, 0.0f, 0.0f, true},
         kBrake},
        {"stones ahead going down: coast above the downhill stone speed",
         {-0.15f, 0.0f, false, 5.5f, -0.15f, -0.15f, 0.6f, 0.0f, 0.0f, true},
         kNone},
        {"stones ahead going down and as fast as on the level: brake",
         {-0.15f, 0.0f, false, 6.5f, -0.15f, -0.15f, 0.6f, 0.0f, 0.0f, true},
         kBrake},
        {"stones ahead up a climb: keep the speed to get over",
         {0.2f, 0.0f, false, 6.5f, 0.2f, 0.2f, 0.6f, 0.0f, 0.0f, true},
         kGas},
        {"a steep climb at the ground's angle", {0.7f, 0.0f, false, 3.0f, 0.8f, 0.8f, 0.6f}, kGas},
        {"a full turn later it is level again", {6.2832f, 0.0f, false, 5.0f, 0.0f, 0.0f, 0.6f}, kGas},
        // Attitude on the ground.
        {"rearing beyond the ground: ease off", {0.45f, 0.5f, false, 4.0f, 0.1f, 0.1f, 0.6f}, kNone},
        {"rearing and spinning up: brake", {0.45f, 1.5f, false, 4.0f, 0.1f, 0.1f, 0.6f}, kBrake},
        {"rearing far beyond the ground: brake", {0.75f, 0.0f, false, 4.0f, 0.1f, 0.1f, 0.6f}, kBrake},
        {"about to go over backwards on a climb: brake", {1.3f, 0.0f, false, 3.0f, 0.9f, 0.9f, 0.6f}, kBrake},
        {"stalled on a climb: back down", {0.7f, 0.0f, false, 0.1f, 0.8f, 0.8f, 0.6f}, kBrake},
        {"nose dropping fast even when fast: lift it", {0.0f, -1.5f, false, 10.0f, -0.5f, -0.4f, 0.6f}, kGas},
        // In the air, well above the ground.
        {"air: level over level ground", {0.05f, 0.1f, true, 5.0f, 0.0f, 0.0f, 3.0f}, kNone},
        {"air: nose up", {0.5f, 0.0f, true, 5.0f, 0.0f, 0.0f, 3.0f}, kBrake},
        {"air: nose down", {-0.5f, 0.0f, true, 5.0f, 0.0f, 0.0f, 3.0f}, kGas},
        {"air: level over a landing slope: meet it", {0.0f, 0.0f, true, 8.0f, -0.5f, -0.5f, 3.0f}, kBrake},
        {"air: at the landing slope's angle", {-0.45f, 0.0f, true, 8.0f, -0.5f, -0.5f, 3.0f}, kNone},
        {"air: steeper slopes are met at most half-way",
         {-0.5f, 0.0f, true, 8.0f, -1.5f, -1.5f, 3.0f},
         kNone},
        {"air: level but spinning nose up", {0.0f, 2.0f, true, 5.0f, 0.0f, 0.0f, 3.0f}, kBrake},
        {"air: nose up but already coming down", {0.4f, -2.0f, true, 5.0f, 0.0f, 0.0f, 3.0f}, kGas},
        {"air: upside down past the back", {2.8f, 0.0f, true, 5.0f, 0.0f, 0.0f, 3.0f}, kBrake},
        {"air: upside down past the front", {-2.8f, 0.0f, true, 5.0f, 0.0f, 0.0f, 3.0f}, kGas},
        // Airborne to the wheels but rolling on something at the ground's angle.
        {"rolling: drives while the pedals still drive the wheels",
         {0.0f, 0.0f, true, 5.0f, 0.0f, 0.0f, 0.6f, 0.1f, 0.6f},
         kGas},
        {"rolling: lets go before the pedals would turn the car",
         {0.0f, 0.0f, true, 5.0f, 0.0f, 0.0f, 0.6f, 0.55f, 0.6f},
         kNone},
        {"low over the ground but tumbling: attitude first",
         {-0.8f, 0.0f, true, 9.2f, 0.0f, 0.0f, 0.8f, 0.1f, 0.6f},
         kGas},
    };
    // EXPECT rather than ASSERT lets the loop go on, so one run names all the rows that fail.
    for (const Case& c : cases)
        EXPECT_EQ(AutoDriver::chooseCommand(c.state), c.command) << c.name;
}

TEST(AutoDriver, TheResultLineIsOneJsonObject)
{
    RaceResultRecord record;
    record.mapKey = "challenge1";
    record.endCause = 1;
    record.distance = 599.6f;
    record.coins = 57;
    record.exp = 3;
    record.raceTime = 83.4f;
    record.finished = false;
    const std::string line = RaceOutcome::resultJson(record);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(
        line,
        R"({"coins":57,"distance":600,"exp":3,"finished":false,"map":"challenge1","raceTime":83.4,"reason":1})");
}

// parseOptions() answers with an empty optional when it refuses a command line. A mode other than
// auto and a --drive with nothing after it are both refused, and without --drive the flag stays
// false.
TEST(AutoDriver, DriveAutoIsTheOnlyMode)
{
    std::string error;
    const std::optional<Options> options = parseOptions({"--race", "challenge1", "--drive", "auto"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->autoDrive);
    EXPECT_FALSE(parseOptions({"--race", "challenge1"}, error)->autoDrive);
    // Without --race it drives every race the player starts from the menus.
    ASSERT_TRUE(parseOptions({"--drive", "auto"}, error)) << error;
    // The first list spells out its type because a loop over a braced list deduces the element
    // type from it; the second list is then converted to that type.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--race", "challenge1", "--drive", "manual"},
          {"--race", "challenge1", "--drive"}})
        EXPECT_FALSE(parseOptions(bad, error)) << testing::PrintToString(bad);
}

// The test parameter is a map key. drive() builds the race, hands it a driver and steps frames
// until the result reaches the observer set on RaceOutcome, which is shared by the whole process.
// Tests then compare that record with the save.
class AutoDriveRaceTest : public testsupport::RaceFixture<::testing::TestWithParam<const char*>>
{
protected:
    // drive() takes its observer off itself; doing it again here covers a test that was left in
    // between, because the observer refers to a vector local to drive() and must not outlive it.
    void TearDown() override
    {
        RaceOutcome::setResultObserver(nullptr);
        RaceFixture::TearDown();
    }
    /// Races `mapKey` under the driver with the starter car on every leg, frame by frame
    /// until the result comes (`m_race` is the race); false with the reason when the race
    /// cannot start or does not end in time.
    ::testing::AssertionResult drive(const std::string& mapKey, RaceResultRecord& result)
    {
        const MapInfo* map = MapInfoLoader::getInstance()->findMapInfo(mapKey);
        if (!map)
            return ::testing::AssertionFailure() << "no map " << mapKey;
        // One car id per leg, all the same car. A map with a carCount below 1 is treated as having
        // one leg; a map for three cars gets the id three times.
        const std::vector<int> carIds(static_cast<size_t>(std::max(map->carCount, 1)), m_carId);
        eng::Scene* scene = RaceGameNode::scene(mapKey, carIds);
        if (!scene)
            return ::testing::AssertionFailure() << "no race on " << mapKey;
        m_host.runScene(scene);
        m_host.runFrames(1);
        const auto races = m_host.findNodesOfClass<RaceGameNode>();
        // Exactly one race node is expected: none means the scene did not come up, two that
        // another race is in the tree as well, and then the front one might be the wrong one to
        // drive.
        if (races.size() != 1)
            return ::testing::AssertionFailure() << races.size() << " races on " << mapKey;
        m_race = races.front();
        if (!m_race->isGuideShowing())
            return ::testing::AssertionFailure()
                   << "a fresh save shows the guide, which the driver must pass";
        m_race->setAutoDriver(std::make_unique<AutoDriver>());

        std::vector<RaceResultRecord> records;
        // The observer is called from within runFrames() and writes to a local by reference, so it
        // has to be removed before this function returns. A vector is used instead of a flag so
        // that two results in the same frame are noticed.
        RaceOutcome::setResultObserver([&](const RaceResultRecord& record) { records.push_back(record); });
        // The map at 4 m/s plus a minute: far longer than the tanks last without fuel cans.
        const float length = m_race->getEndPositionX() - m_race->getCarStartPosition().x;
        // Frames are a sixtieth of a second. A map of 1000 m gets (1000 / 4 + 60) * 60 = 18600
        // frames.
        const int budget = static_cast<int>((length / 4.0f + 60.0f) * 60.0f);
        for (int frame = 0; frame < budget && records.empty(); ++frame)
            m_host.runFrames(1);
        RaceOutcome::setResultObserver(nullptr);
        // Zero records means that the budget ran out before the race ended; more than one means
        // that the race reported its end twice.
        if (records.size() != 1)
            return ::testing::AssertionFailure()
                   << records.size() << " results within " << budget << " frames";
        result = records.front();
        return ::testing::AssertionSuccess();
    }

    RaceGameNode* m_race = nullptr;
};

// One race checks the driver and the payout together: the driver has to reach the finish on the
// last leg, and the coins, experience and best distance in the save have to match the record the
// observer was given.
TEST_P(AutoDriveRaceTest, FinishesWithTheStarterCarAndPaysIntoTheSave)
{
    const std::string mapKey = GetParam();
    srand48(1); // the terrain's coin groups
    // This is a copy on purpose: the race changes the user's row, and the sums below need the
    // values from before it.
    const UserInfo_DB before = db()->getUserInfo();
    RaceResultRecord record;
    ASSERT_TRUE(drive(mapKey, record));
    std::printf("%s\n", RaceOutcome::resultJson(record).c_str());
    EXPECT_TRUE(record.finished) << "ended after " << record.distance << " m of the last leg, cause "
                                 << record.endCause;
    EXPECT_EQ(record.endCause, RaceGameNode::kEndNone);
    EXPECT_EQ(m_race->getHero(), m_race->getHeroList().back().get()) << "every leg was driven";
    EXPECT_GT(record.coins, 0);

    const UserInfo_DB& after = db()->getUserInfo();
    EXPECT_EQ(after.coin, before.coin + record.coins);
    EXPECT_EQ(after.exp, before.exp + record.exp);
    const auto saved = db()->getMapInfoMap().find(mapKey);
    ASSERT_NE(saved, db()->getMapInfoMap().end());
    // The save holds the rounded distance, so the record is rounded by the same function first.
    // Equality can be asked for because the save starts fresh and has no longer drive in it.
    EXPECT_EQ(saved->second.bestDistance, RaceOutcome::roundDistance(record.distance));
}

/// Races on the timed event's maps; their posts go to a port nobody listens on.
class AutoDriveEventRaceTest : public AutoDriveRaceTest
{
protected:
    // The address is replaced after the base set-up and before a race starts, so the post at the
    // end of the race already goes to the unused local port.
    void SetUp() override
    {
        AutoDriveRaceTest::SetUp();
        NetEvent::getInstance()->setBaseUrl("http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) +
                                            "/");
    }
    void TearDown() override
    {
        // Both singletons go before the base fixture is taken down, so that neither the dead
        // address nor a request still under way carries over into the next test.
        NetEvent::destroyInstance();
        eng::HttpClient::destroyInstance();
        AutoDriveRaceTest::TearDown();
    }
};

// The driven race has to be entered in the event's own record even though its post cannot be
// delivered. The map's entry and the event's best score must agree, since this is the one map
// played.
TEST_P(AutoDriveEventRaceTest, TheDrivenDistanceEntersTheEventRecordUnsent)
{
    const std::string mapKey = GetParam();
    srand48(1);
    RaceResultRecord record;
    ASSERT_TRUE(drive(mapKey, record));
    // With a distance of 0 the score comparison further down could hold for an entry nobody wrote.
    ASSERT_GT(RaceOutcome::roundDistance(record.distance), 0);
    // The post has to be over before the flag is read. While it is outstanding kSynced could be
    // clear merely because no answer has come yet, and the test would prove nothing about a failed
    // post.
    ASSERT_TRUE(testsupport::pumpFramesUntil(
        [] { return eng::HttpClient::getInstance()->getOutstandingCount() == 0; }))
        << "the post was sent and failed";

    const Event_DB event = db()->getEventInfo(kTimedEventKey);
    const UserEventInfo entry = db()->getSelfEventMapInfo(kTimedEventKey, mapKey);
    EXPECT_EQ(entry.bestScore, RaceOutcome::roundDistance(record.distance));
    EXPECT_NEAR(entry.playTime, record.raceTime, 0.01f);
    EXPECT_EQ(entry.carKeys, std::vector<std::string>{testsupport::kStarterCarKey});
    EXPECT_EQ(event.bestScore, entry.bestScore);
    // The bit stays clear after the failure, which keeps the entry marked as not yet sent.
    EXPECT_EQ(event.flag & Event_DB::kSynced, 0);
}

// The lambda names the test after its map instead of an index. Such names may hold letters, digits
// and underscores only and must differ within a suite, which map keys like eventMap10 meet.
INSTANTIATE_TEST_SUITE_P(ShippedEventMaps, AutoDriveEventRaceTest, ::testing::Values("eventMap10"),
                         [](const ::testing::TestParamInfo<const char*>& param)
                         { return std::string(param.param); });

// A test per map rather than a loop, so a map that cannot be finished fails under its own name and
// the others still run.
INSTANTIATE_TEST_SUITE_P(ShippedChallengeMaps, AutoDriveRaceTest,
                         ::testing::Values("challenge1", "challenge2", "challenge3", "challenge4",
                                           "challenge5", "challenge6", "challenge7", "challenge8"),
                         [](const ::testing::TestParamInfo<const char*>& param)
                         { return std::string(param.param); });

// Runs the program itself, not the test host, and reads its log. A new temporary folder as the
// writable path gives it a fresh save with one car, and the three "herocar nodeType" lines show
// that this car was put on all three legs.
TEST(AutoDriveQuickPlay, AFreshSaveStartsEveryMapWithItsOneCarOnEveryLeg)
{
    // challenge5 takes three cars; the new player owns one.
    testsupport::TempDir dir;
    // The path is quoted because a temporary folder may have spaces in its name. Thirty frames are
    // enough for the cars to be created and logged.
    const RunResult run = runGame(
        "--headless --fixed-dt --frames 30 --seed 1 --race challenge5 --writable \"" + dir.string() + "\"");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("cannot start a race"), std::string::npos) << run.output;
    EXPECT_EQ(countOf(run.output, "herocar nodeType"), 3u) << run.output;
}
