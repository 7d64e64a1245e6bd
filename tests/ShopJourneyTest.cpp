// A player with money shops by touch alone, on the whole application over the staged
// content: the shop from the hub, a car bought with coins, a car refused for want of coins,
// gems exchanged for coins, a car drawn and kept, both new cars in the garage and the car
// choice, a race with the bought one; then a second start on the same save shows the same
// cars and totals.

#include "save/DBHandler.h"
#include "scene/CarBoothNode.h"
#include "scene/GarageDetailLayer.h"
#include "scene/NoEnoughPopWindow.h"

#include "support/GameSetup.h"
#include "support/AppJourney.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

constexpr const char* kFirstCar = R"(expect FirstCarPopWindow
tap onCarBtnClicked 3
tap onConfirmBtnClicked
expect StartMenuLayer
)";

// Level 1 with 1800 coins and 250 gems: the shop's first booths are the 500-coin pickup and
// the 1500-coin jeep (the third starter car is owned).
constexpr const char* kShopping = R"(tap m_pShopBuildingNode
expect ShopLayer
tap ShopBoothNode 2
expect ShopDetailLayer
tap onBuyBtnClicked
expect BuyCarPopWindow
tap onConfirmBtnClicked
expect ShopLayer
print
# 300 coins left: the pickup is refused
tap ShopBoothNode 1
tap onBuyBtnClicked
expect NoEnoughPopWindow
)";

constexpr const char* kExchangeAndLook = R"(tap onConfirmBtnClicked
tap onBackBtnClicked
expect ShopLayer
tap onExchangeBtnClicked
expect ExchangePopWindow
tap onConfirmBtnClicked
wait 0.1
print
tap onDrawCarBtnClicked
expect DrawCarPopWindow
tap onConfirmBtnClicked
expect DrawCarDetailPopWindow
# the effect takes every touch until it has played
wait 3
tap keep
wait 0.1
print
tap onBackBtnClicked
expect StartMenuLayer
tap m_pGarageBuildingNode
expect GarageBoothNode 3
tap onBackBtnClicked
expect StartMenuLayer
tap m_pPlayBuildingNode
tap MapNode 1
expect ChooseCarLayer
expect CarBoothNode 3
)";

constexpr const char* kRace = R"(tap onPlayBtnClicked
expect RaceGameNode
wait 100
tap onContinueBtnClicked
tap? onContinueBtnClicked
expect ChooseMapLayer
tap onBackBtnClicked
expect StartMenuLayer
print
)";

class ShopJourneyTest : public testsupport::AppJourney
{
protected:
    ShopJourneyTest() : AppJourney("shop-journey-device") {}
};

TEST_F(ShopJourneyTest, BuyRefuseExchangeDrawAndRaceTheNewCarAcrossStarts)
{
    start();
    play(kFirstCar);
    DBHandler* db = DBHandler::getInstance();
    db->getUserInfo().coin = 1800;
    db->getUserInfo().gem = 250;
    ASSERT_TRUE(db->updateUser(db->getUserInfo()));

    const std::vector<Json::Value> bought = play(kShopping);
    ASSERT_EQ(bought.size(), 1u);
    EXPECT_EQ(bought[0]["cars"].asInt(), 2);
    EXPECT_EQ(bought[0]["coins"].asInt(), 300);
    ASSERT_EQ(db->getCarsByKey("newcar1").size(), 1u) << "the jeep is the player's";
    const int jeep = db->getCarsByKey("newcar1").front().id;
    NoEnoughPopWindow* refused = screen<NoEnoughPopWindow>();
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->getInfo().isGem);
    EXPECT_EQ(refused->getInfo().price, 500);
    EXPECT_EQ(refused->getInfo().balance, 300);

    const std::vector<Json::Value> exchanged = play(kExchangeAndLook);
    ASSERT_EQ(exchanged.size(), 2u);
    EXPECT_EQ(exchanged[0]["coins"].asInt(), 1100);
    EXPECT_EQ(exchanged[0]["gems"].asInt(), 150);
    EXPECT_EQ(exchanged[1]["coins"].asInt(), 1100);
    EXPECT_EQ(exchanged[1]["gems"].asInt(), 0) << "the draw took 150 gems";
    EXPECT_EQ(exchanged[1]["cars"].asInt(), 3) << "and the drawn car was kept";
    EXPECT_TRUE(db->getCarsByKey("newcar4").empty()) << "the refused car was not bought";

    // The car choice of a one-car map offers the jeep: its booth leads to its pre-race screen.
    // Scripts count booths from the left.
    std::vector<CarBoothNode*> booths = m_host.findNodesOfClass<CarBoothNode>();
    std::sort(booths.begin(), booths.end(), [](const CarBoothNode* a, const CarBoothNode* b) {
        return testsupport::centreOf(a).x < testsupport::centreOf(b).x;
    });
    const auto jeepBooth = std::find_if(booths.begin(), booths.end(),
                                        [&](const CarBoothNode* booth) { return booth->getCarId() == jeep; });
    ASSERT_NE(jeepBooth, booths.end());
    play("tap CarBoothNode " + std::to_string(jeepBooth - booths.begin() + 1) + "\nexpect GarageDetailLayer\n");
    GarageDetailLayer* preRace = screen<GarageDetailLayer>();
    ASSERT_NE(preRace, nullptr);
    ASSERT_EQ(preRace->getCurrentCarId(), jeep);
    const std::vector<Json::Value> raced = play(kRace);
    ASSERT_EQ(raced.size(), 1u);
    EXPECT_GT(raced[0]["coins"].asInt(), 1100) << "the race with the jeep paid";
    EXPECT_GT(db->getMapInfoMap().at("challenge1").bestDistance, 0);

    // A second start on the same save shows the same cars and totals.
    start();
    const std::vector<Json::Value> again = play("expect StartMenuLayer\nprint\n");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], raced[0]);
    EXPECT_EQ(db->getCarsByKey("newcar1").size(), 1u);
    EXPECT_EQ(db->getCarMap().size(), 3u);
}

} // namespace
