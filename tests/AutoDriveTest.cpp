// The unattended driver: its choices on car states, a whole race it drives on the test
// host, the result line and the --drive option.

#include "core/Director.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/GameNodeParamLoader.h"
#include "node/Scene.h"
#include "race/AutoDriver.h"
#include "race/RaceGameNode.h"
#include "race/RaceOutcome.h"
#include "save/DBHandler.h"
#include "testing/TestHost.h"

#include "Options.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr int kNone = HeroCarRace::kCommandNone;
constexpr int kGas = HeroCarRace::kCommandAccelerate;
constexpr int kBrake = HeroCarRace::kCommandBrake;
} // namespace

TEST(AutoDriver, ChoosesThePedalFromTheCarsAttitude)
{
    struct Case
    {
        const char* name;
        AutoDriveState state;
        int command;
    };
    const std::vector<Case> cases = {
        {"level ground", {0.0f, 0.0f, false, 5.0f}, kGas},
        {"uphill within the limit", {0.5f, 0.5f, false, 5.0f}, kGas},
        {"nose down on the ground", {-0.9f, 0.0f, false, 7.0f}, kGas},
        {"above cruising speed: coast", {0.0f, 0.0f, false, 9.0f}, kNone},
        {"too fast downhill: brake", {-0.3f, 0.0f, false, 11.0f}, kBrake},
        {"pitched up: ease off", {0.7f, 0.5f, false, 3.0f}, kNone},
        {"pitched up and spinning up: brake", {0.7f, 2.0f, false, 3.0f}, kBrake},
        {"about to flip: brake", {1.2f, 0.0f, false, 3.0f}, kBrake},
        {"pitched up and stalled: back down", {0.7f, 0.0f, false, 0.1f}, kBrake},
        {"a full turn later it is level again", {6.2832f, 0.0f, false, 5.0f}, kGas},
        {"air: level and still", {0.05f, 0.1f, true, 5.0f}, kNone},
        {"air: nose up", {0.5f, 0.0f, true, 5.0f}, kBrake},
        {"air: nose down", {-0.5f, 0.0f, true, 5.0f}, kGas},
        {"air: level but spinning nose up", {0.0f, 2.0f, true, 5.0f}, kBrake},
        {"air: nose up but already coming down", {0.4f, -2.0f, true, 5.0f}, kGas},
        {"air: upside down past the back", {2.8f, 0.0f, true, 5.0f}, kBrake},
        {"air: upside down past the front", {-2.8f, 0.0f, true, 5.0f}, kGas},
    };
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
    EXPECT_EQ(line, R"({"coins":57,"distance":600,"exp":3,"finished":false,"map":"challenge1","raceTime":83.4,"reason":1})");
}

TEST(AutoDriver, DriveAutoNeedsARace)
{
    std::string error;
    const std::optional<Options> options = parseOptions({"--race", "challenge1", "--drive", "auto"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->autoDrive);
    EXPECT_FALSE(parseOptions({"--race", "challenge1"}, error)->autoDrive);
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--drive", "auto"},
                                                {"--race", "challenge1", "--drive", "manual"},
                                                {"--race", "challenge1", "--drive"}})
        EXPECT_FALSE(parseOptions(bad, error)) << testing::PrintToString(bad);
}

class AutoDriveRaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GameDataLoader::getInstance()->init());
        ASSERT_TRUE(MapInfoLoader::getInstance()->init());
        ASSERT_TRUE(GameNodeParamLoader::getInstance()->init());
        ASSERT_TRUE(AutoTerrainConfigLoader::getInstance()->init());
        ASSERT_TRUE(RoleUpgradeInfoLoader::getInstance()->init());
        ASSERT_TRUE(db()->initWithFile(m_host.getWritablePath() + DBHandler::kFileName, ""));
        const std::vector<CarInfo_DB> cars = db()->getCarsByKey("newcar4");
        ASSERT_FALSE(cars.empty());
        m_carId = cars.front().id;
    }
    void TearDown() override
    {
        RaceOutcome::setResultObserver(nullptr);
        m_host.runScene(eng::Scene::create());
        m_host.runFrames(1);
        eng::ReleasePool::getInstance()->drain();
        db()->close();
    }
    static DBHandler* db() { return DBHandler::getInstance(); }

    eng::TestHost m_host;
    testsupport::ScopedSearchPaths m_searchPaths{{SB_TEST_RESOURCES}};
    int m_carId = 0;
};

TEST_F(AutoDriveRaceTest, FinishesChallenge1WithTheSavedCar)
{
    eng::Scene* scene = GameNode::scene("challenge1", {m_carId});
    ASSERT_NE(scene, nullptr);
    m_host.runScene(scene);
    m_host.runFrames(1);
    const auto races = m_host.findNodesOfClass<RaceGameNode>();
    ASSERT_EQ(races.size(), 1u);
    RaceGameNode* race = races.front();
    ASSERT_TRUE(race->isGuideShowing()) << "a fresh save shows the guide, which the driver must pass";
    race->setAutoDriver(std::make_unique<AutoDriver>());

    std::vector<RaceResultRecord> records;
    RaceOutcome::setResultObserver([&](const RaceResultRecord& record) { records.push_back(record); });
    // The map's length at 8 m/s plus a minute.
    const float length = race->getEndPositionX() - race->getCarStartPosition().x;
    const int budget = static_cast<int>((length / 8.0f + 60.0f) * 60.0f);
    float furthest = 0.0f;
    for (int frame = 0; frame < budget && records.empty(); ++frame)
    {
        m_host.runFrames(1);
        furthest = std::max(furthest, race->getRacingDistance());
    }
    ASSERT_EQ(records.size(), 1u) << "no end within " << budget << " frames; furthest " << furthest << " m of "
                                  << length;
    const RaceResultRecord& record = records.front();
    std::printf("challenge1: %s\n", RaceOutcome::resultJson(record).c_str());
    EXPECT_TRUE(record.finished) << "reached " << record.distance << " m of " << length << ", cause "
                                 << record.endCause;
    EXPECT_EQ(record.endCause, RaceGameNode::kEndNone);
    EXPECT_GT(record.raceTime, 0.0f);
    EXPECT_FALSE(race->isGuideShowing());
}
