/*
 * Checks the screen where the player picks cars for a map: the order and contents of the booths,
 * the slots that taps fill and empty, the level limit, and where the next and back actions lead. A
 * test usually saves cars with own, opens the screen for a map key and taps booths by car id. The
 * map key decides how many slots there are, and a one-car map has no slot row at all. Saved cars,
 * the player's experience and the booth cache outlast a screen, so several tests change them and
 * open the screen again to see the effect.
 */
#include "scene/ChooseCarLayer.h"

#include "MenuScreenFixture.h"

#include "node/Label.h"
#include "node/Sprite.h"
#include "scene/CarBoothNode.h"
#include "scene/ChooseMapLayer.h"
#include "scene/GarageDetailLayer.h"
#include "scene/ScrollView.h"
#include "scene/StartMenuLayer.h"
#include "scene/WarnEnoughCarLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Starts each test with one saved car and offers helpers that look nodes up in the running scene
// by car id. The assertions inside the void helpers end only the helper, so the calling test
// carries on after such a failure.
class ChooseCarTest : public MenuScreenFixture
{
protected:
    void SetUp() override
    {
        MenuScreenFixture::SetUp();
        standIn("play3.ccbi", "GarageDetailLayer");
        // The tests use the constant instead of the returned id, so the first car saved must be
        // given id 1.
        ASSERT_EQ(own("newcar4"), kStarterCar);
    }

    /// Saves a car of `carKey` at its minimums plus `upgrades` engine levels; its id.
    int own(const std::string& carKey, int upgrades = 0)
    {
        CarInfo_DB car = DBHandler::newCarAtMinimum(carKey);
        // Minus one stands for a car that is not saved yet; updateCar writes the new id back into
        // the same object, and that is what own returns.
        car.id = -1;
        car.engine += upgrades;
        EXPECT_TRUE(db()->updateCar(car));
        return car.id;
    }
    // Uses EXPECT because the fatal assertions of GoogleTest need a void function. The returned
    // pointer belongs to the running scene, so a test that leaves the screen and still wants to
    // read it must hold a reference.
    ChooseCarLayer* open(const std::string& mapKey)
    {
        eng::Scene* scene = ChooseCarLayer::scene(mapKey);
        EXPECT_NE(scene, nullptr);
        host.runScene(scene);
        host.runFrames(1);
        return find<ChooseCarLayer>();
    }
    // Searches the running scene and gives null when no booth shows the car.
    CarBoothNode* booth(int carId) const
    {
        for (CarBoothNode* each : host.findNodesOfClass<CarBoothNode>())
        {
            if (each->getCarId() == carId)
            {
                return each;
            }
        }
        return nullptr;
    }
    std::vector<int> stripOrder(ChooseCarLayer* screen) const
    {
        std::vector<int> ids;
        for (const auto& each : screen->getBooths())
        {
            ids.push_back(each->getCarId());
        }
        return ids;
    }
    void tapBooth(int carId)
    {
        CarBoothNode* target = booth(carId);
        ASSERT_NE(target, nullptr) << carId;
        // Shifts the strip by the booth's own x, so a booth at x 300 asks for an offset of -300.
        // The frame that follows lets the new position take effect before the tap point is worked
        // out.
        find<ChooseCarLayer>()->getScrollView()->setContentOffset(eng::Vec2(-target->getPositionX(), 0.0f));
        host.runFrames(1);
        tapNode(target);
    }
    // Only for maps of several cars: on a one-car map the button pointer is null.
    void tapNext() { tapNode(find<ChooseCarLayer>()->m_pNextBtn.get()); }

    static constexpr int kStarterCar = 1; // newcar4, the player's first car
};

TEST_F(ChooseCarTest, AThreeCarMapNeedsThreeCarsBeforeNext)
{
    const int jeep = own("newcar1");
    const int buggy = own("newcar2");
    ChooseCarLayer* screen = open("challenge5");
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(log.saw("Assertion failed")) << "every member is bound";

    std::vector<float> xs;
    for (eng::Sprite* frame : screen->getSlotFrames())
    {
        xs.push_back(frame->getPositionX());
        EXPECT_FLOAT_EQ(frame->getPositionY(), 60.0f);
    }
    // The slots stand 120 apart and are centred on x 0, so three of them give -120, 0 and 120.
    EXPECT_EQ(xs, (std::vector<float>{-120.0f, 0.0f, 120.0f}));

    tapBooth(buggy);
    tapBooth(kStarterCar);
    // Cars go into the slots in the order of the taps, not of their ids, and -1 marks a slot that
    // is still empty.
    EXPECT_EQ(screen->getSlotCarIds(), (std::vector<int>{buggy, kStarterCar, -1}));
    tapNext();
    WarnEnoughCarLayer* warning = find<WarnEnoughCarLayer>();
    ASSERT_NE(warning, nullptr);
    // The label names how many cars the map needs, 3, and not the one car still missing.
    EXPECT_EQ(warning->m_pCarnumberLabel->getString(), "3");
    host.runFor(3.0f);
    EXPECT_EQ(find<WarnEnoughCarLayer>(), nullptr) << "it goes by itself";

    tapNext();
    ASSERT_NE(find<WarnEnoughCarLayer>(), nullptr);
    host.tap(eng::Vec2(20.0f, 300.0f));
    host.runFrames(1);
    EXPECT_EQ(find<WarnEnoughCarLayer>(), nullptr) << "a touch dismisses it";

    // The next tap leaves this screen. The reference, taken beforehand, keeps the object alive so
    // that its chosen ids can still be read.
    eng::RefPtr<ChooseCarLayer> keep(screen);
    tapBooth(jeep);
    tapNext();
    EXPECT_NE(find<GarageDetailLayer>(), nullptr);
    EXPECT_EQ(keep->getPreRaceCarIds(), (std::vector<int>{buggy, kStarterCar, jeep})) << "in slot order";
}

TEST_F(ChooseCarTest, ACarAboveThePlayersLevelShowsItsLevelAndCannotBeTaken)
{
    const int fast = own("newcar8"); // driven from level 9
    ChooseCarLayer* screen = open("challenge3");
    CarBoothNode* locked = booth(fast);
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(locked->m_pRequiredLevelLabel->isVisible());
    EXPECT_EQ(locked->m_pRequiredLevelLabel->getString(), "Required Level: 9");
    EXPECT_FALSE(booth(kStarterCar)->m_pRequiredLevelLabel->isVisible());

    // Touch down and touch up are sent apart, because the booth's light can only be checked while
    // the finger is still on it.
    host.touchDown(1, centreOf(locked));
    host.runFrames(1);
    EXPECT_FALSE(locked->m_pLightNode->isVisible());
    host.touchUp(1, centreOf(locked));
    host.runFrames(1);
    EXPECT_EQ(screen->getSlotCarIds(), (std::vector<int>{-1, -1}));

    // Reaching the level makes it selectable.
    db()->getUserInfo().exp = RoleUpgradeInfoLoader::getInstance()->getTotalEXPByLevel(9);
    // The experience was changed in place in the player's record, and this saves it. The screen is
    // then opened afresh, and the pointer to the old one is replaced.
    ASSERT_TRUE(db()->updateUser(db()->getUserInfo()));
    screen = open("challenge3");
    EXPECT_FALSE(booth(fast)->m_pRequiredLevelLabel->isVisible());
    tapBooth(fast);
    EXPECT_EQ(screen->getSlotCarIds(), (std::vector<int>{fast, -1}));
}

TEST_F(ChooseCarTest, TappingAFilledSlotEmptiesItAndFreesItsCar)
{
    own("newcar1");
    ChooseCarLayer* screen = open("challenge3");
    tapBooth(kStarterCar);
    EXPECT_EQ(screen->getSlotCarIds(), (std::vector<int>{kStarterCar, -1}));
    tapBooth(kStarterCar);
    EXPECT_EQ(screen->getSlotCarIds(), (std::vector<int>{kStarterCar, -1}))
        << "a car goes into one slot only";

    tapNode(screen->getSlotFrames()[0]);
    EXPECT_EQ(screen->getSlotCarIds(), (std::vector<int>{-1, -1}));
    EXPECT_FALSE(booth(kStarterCar)->isSelected());
    EXPECT_EQ(screen->m_pSelectedCarContainer->getChildrenCount(), 2u) << "the car's picture left with it";

    // Once its slot is emptied, the car can be chosen again and returns to the first free slot.
    tapBooth(kStarterCar);
    EXPECT_EQ(screen->getSlotCarIds(), (std::vector<int>{kStarterCar, -1}));
}

TEST_F(ChooseCarTest, AOneCarMapGoesToThePreRaceScreenAtTheFirstTap)
{
    // Held by reference, since the tap on the booth already leaves the screen and its ids and map
    // key are read afterwards.
    eng::RefPtr<ChooseCarLayer> screen(open("challenge1"));
    EXPECT_EQ(screen->m_pNextBtn, nullptr) << "no next button";
    EXPECT_EQ(screen->m_pSelectedCarContainer, nullptr) << "no slot row";
    EXPECT_TRUE(screen->m_pNewTipNode->isVisible()) << "a single car: the tip shows";
    tapBooth(kStarterCar);
    EXPECT_NE(find<GarageDetailLayer>(), nullptr);
    EXPECT_EQ(screen->getPreRaceCarIds(), std::vector<int>{kStarterCar});
    EXPECT_EQ(screen->getMapKey(), "challenge1");
}

TEST_F(ChooseCarTest, BoothsRunByStarThenByUpgradesDone)
{
    const int plainJeep = own("newcar1");
    const int tunedBuggy = own("newcar2", 4);
    const int threeStar = own("newcar9");
    // Gives the starter car one upgrade on a property other than the engine, so the order has to
    // count upgrades of more than one kind.
    db()->findCar(kStarterCar)->tire += 1;
    ASSERT_TRUE(db()->updateCar(*db()->findCar(kStarterCar)));
    ChooseCarLayer* screen = open("challenge1");
    EXPECT_FALSE(screen->m_pNewTipNode->isVisible());
    // newcar9 leads without a single upgrade, because stars come before upgrades. The others
    // follow with 4, 1 and 0 upgrades, which differs from the order they were saved in.
    EXPECT_EQ(stripOrder(screen), (std::vector<int>{threeStar, tunedBuggy, kStarterCar, plainJeep}));
}

TEST_F(ChooseCarTest, BoothBarsFollowTheLevelsAndHideFixedProperties)
{
    const int fixedGravity = own("newcar13", 3);
    open("challenge1");
    CarBoothNode* shown = booth(fixedGravity);
    ASSERT_NE(shown, nullptr);
    const CarInfo_Config car = GameDataLoader::getInstance()->getCarConfig("newcar13");
    const LevelRange engine = car.range(CarProperty::Engine);
    const auto width = [](const eng::RefPtr<eng::Node>& node) { return node->boundingBox().size.width; };
    const CarBoothBase::Row& engineRow = shown->m_rows[carPropertyCode(CarProperty::Engine)];
    // A bar is 1.42 wide per level. With a maximum of 20, for instance, the background would be
    // 28.4, and a car 3 levels above a minimum of 1 would fill 4 * 1.42 = 5.68 of it.
    EXPECT_FLOAT_EQ(width(engineRow.m_pProgressBG), engine.max * 1.42f);
    EXPECT_FLOAT_EQ(width(engineRow.m_pProgress), (engine.min + 3) * 1.42f);

    const CarBoothBase::Row& gravityRow = shown->m_rows[carPropertyCode(CarProperty::GravityScale)];
    EXPECT_EQ(gravityRow.m_pInfoNode, nullptr) << "no row for a property that cannot be upgraded";
    EXPECT_FLOAT_EQ(width(gravityRow.m_pProgress), width(gravityRow.m_pProgressBG)) << "full";
    EXPECT_NE(engineRow.m_pInfoNode, nullptr);

    int possible = 0;
    for (int code = 0; code < kUpgradablePropertyCount; ++code)
    {
        const LevelRange range = car.range(static_cast<CarProperty>(code));
        // A property adds the number of steps between its lowest and highest level, so a fixed
        // one, with both equal, adds nothing to the total.
        possible += range.max - range.min;
    }
    EXPECT_EQ(shown->m_pUpgradeLabel->getString(), "3/" + std::to_string(possible));
    int stars = 0;
    for (eng::Node* star : shown->m_pStarContainer->getChildren())
    {
        // Stars are counted by visibility, because the container may also hold hidden ones.
        stars += star->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(stars, car.star);
    EXPECT_NE(shown->getCar(), nullptr) << "the car idles in the booth";
}

TEST_F(ChooseCarTest, AKeptBoothComesBackOnceWithItsLooks)
{
    own("newcar1");
    open("challenge1");
    Cache* cache = Cache::getInstance();
    EXPECT_EQ(cache->getCarBoothCount(), 2u) << "booths missing from the cache are built and kept";
    // The reference keeps the booth and its labels alive across the screen change, so the same
    // object can be recognised and measured again later.
    eng::RefPtr<CarBoothNode> kept(booth(kStarterCar));
    ASSERT_TRUE(kept);
    EXPECT_EQ(cache->getCarBooth(kStarterCar), kept.get());
    // The font sizes are noted now and compared after the return, so a reused booth that had its
    // text styled a second time would be noticed.
    const float nameSize = kept->m_pTestTitleLabel->getFontSize();
    const auto* rowLabel = dynamic_cast<eng::Label*>(
        kept->m_rows[carPropertyCode(CarProperty::Engine)].m_pInfoNode->getChildren().front());
    ASSERT_NE(rowLabel, nullptr);
    const float rowSize = rowLabel->getFontSize();

    // Leave for the map choice: the booth leaves the strip but stays in the cache.
    find<ChooseCarLayer>()->keyBackClicked();
    host.runFrames(2);
    ASSERT_NE(find<ChooseMapLayer>(), nullptr);
    EXPECT_EQ(kept->getParent(), nullptr);
    EXPECT_EQ(cache->getCarBooth(kStarterCar), kept.get());

    // Upgrade the car meanwhile, and come back.
    db()->findCar(kStarterCar)->engine += 2;
    ASSERT_TRUE(db()->updateCar(*db()->findCar(kStarterCar)));
    ChooseCarLayer* again = open("challenge1");
    // Two cars still mean two booths: the kept ones are put back and no duplicates appear beside
    // them.
    EXPECT_EQ(count<CarBoothNode>(), 2u);
    EXPECT_EQ(booth(kStarterCar), kept.get());
    EXPECT_EQ(kept->getParent(), again->getScrollView()->getContainer());
    EXPECT_FLOAT_EQ(kept->m_pTestTitleLabel->getFontSize(), nameSize);
    EXPECT_FLOAT_EQ(rowLabel->getFontSize(), rowSize);
    // Only the part before the total is compared; the starter car had no upgrades, so adding two
    // engine levels gives "2/".
    EXPECT_EQ(kept->m_pUpgradeLabel->getString().substr(0, 2), "2/") << "refreshed";
}

TEST_F(ChooseCarTest, BackLeadsWhereTheMapCameFrom)
{
    struct Case
    {
        const char* mapKey;
        bool toStartMenu;
    };
    for (const Case& c : {Case{"challenge1", false}, Case{"eventMap10", true}, Case{"pvpMap1", true}})
    {
        SCOPED_TRACE(c.mapKey);
        open(c.mapKey)->keyBackClicked();
        host.runFrames(2);
        // The two checks are opposites, so each key must lead to exactly one of the two screens:
        // challenge maps to the map choice, the event and pvp maps to the start menu.
        EXPECT_EQ(find<StartMenuLayer>() != nullptr, c.toStartMenu);
        EXPECT_EQ(find<ChooseMapLayer>() != nullptr, !c.toStartMenu);
    }
}

} // namespace
