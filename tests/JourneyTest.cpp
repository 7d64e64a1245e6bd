// A new player's first journey, played by a script of taps as a player makes them, on the
// whole application over the staged content: the first car, the hub, the map and car
// choice, a refused upgrade, a race the unattended driver finishes, the result, the hub
// again, a paid upgrade; then a second start on the same save shows the same figures.

#include "save/DBHandler.h"

#include "support/AppJourney.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

namespace
{

constexpr const char* kJourney = R"(# the first start: a car must be picked
expect FirstCarPopWindow
tap onCarBtnClicked 3
tap onConfirmBtnClicked
print
# the race building, the first map, the only car
tap m_pPlayBuildingNode
tap MapNode 1
tap CarBoothNode 1
expect GarageDetailLayer
# no coins yet: the upgrade is refused
tap onEngineBtnClicked
expect NoEnoughPopWindow
tap onConfirmBtnClicked
tap onPlayBtnClicked
expect RaceGameNode
print
# the driver finishes the map in about 70 s
wait 100
tap onContinueBtnClicked
tap? onContinueBtnClicked
expect ChooseMapLayer
tap onBackBtnClicked
expect StartMenuLayer
print
# the race's coins pay an upgrade
tap m_pGarageBuildingNode
tap GarageBoothNode 1
tap onEngineBtnClicked
expect UpgradePopWindow
tap onConfirmBtnClicked
tap? onCancelBtnClicked
tap onBackBtnClicked
tap onBackBtnClicked
expect StartMenuLayer
print
)";

class JourneyTest : public testsupport::AppJourney
{
protected:
    JourneyTest() : AppJourney("journey-device") {}
};

TEST_F(JourneyTest, AFirstJourneyByTouchAloneHoldsAcrossStarts)
{
    start();
    const std::vector<Json::Value> seen = play(kJourney);
    ASSERT_EQ(seen.size(), 4u);
    const Json::Value& hub = seen[0];
    const Json::Value& racing = seen[1];
    const Json::Value& back = seen[2];
    const Json::Value& upgraded = seen[3];

    EXPECT_EQ(hub["screen"].asString(), "StartMenuLayer");
    EXPECT_EQ(hub["windows"].size(), 0u) << "the first-car windows are gone";
    EXPECT_EQ(hub["cars"].asInt(), 1);
    EXPECT_EQ(hub["coins"].asInt(), 0);
    const std::vector<CarInfo_DB> picked = DBHandler::getInstance()->getCarsByKey("newcar3");
    ASSERT_EQ(picked.size(), 1u) << "the third starter car";
    const int engineBefore = DBHandler::newCarAtMinimum("newcar3").engine;

    EXPECT_EQ(racing["screen"].asString(), "RaceGameNode");
    EXPECT_EQ(racing["energy"].asInt(), hub["energy"].asInt() - 1) << "the map's cost is taken at the start";

    EXPECT_EQ(back["screen"].asString(), "StartMenuLayer");
    EXPECT_GT(back["coins"].asInt(), 0) << "the race paid";
    EXPECT_EQ(back["energy"].asInt(), hub["energy"].asInt()) << "a new best distance gives the cost back";
    EXPECT_GT(DBHandler::getInstance()->getMapInfoMap().at("challenge1").bestDistance, 0);

    EXPECT_LT(upgraded["coins"].asInt(), back["coins"].asInt()) << "the upgrade was paid";
    EXPECT_EQ(DBHandler::getInstance()->findCar(picked[0].id)->engine, engineBefore + 1);

    // A second start on the same save shows the same figures, car and upgrade.
    start();
    const std::vector<Json::Value> again = play("expect StartMenuLayer\nprint\n");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], upgraded);
    ASSERT_NE(DBHandler::getInstance()->findCar(picked[0].id), nullptr);
    EXPECT_EQ(DBHandler::getInstance()->findCar(picked[0].id)->engine, engineBefore + 1);
}

} // namespace
