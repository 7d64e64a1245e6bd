/*
 * Checks the screen where the player picks a map: what the tiles show, paying to unlock a map, the
 * energy needed to go on, and how the strip tells a tap from a drag. A test sets coins, energy or
 * unlocked maps first, then opens the screen and acts on tiles by map key. Results are read from
 * the windows that appear and from the database, which shows whether anything was really paid or
 * saved. The strip's remembered position is shared by all screens of this class, so it is reset
 * before each test.
 */
#include "scene/ChooseMapLayer.h"

#include "MenuScreenFixture.h"

#include "node/Label.h"
#include "scene/ChooseCarLayer.h"
#include "scene/EnergyPopWindow.h"
#include "scene/MapNode.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/RateAppPopWindow.h"
#include "scene/ScrollView.h"
#include "scene/StartMenuLayer.h"
#include "scene/UnlockMapPopWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class ChooseMapTest : public MenuScreenFixture
{
protected:
    void SetUp() override
    {
        MenuScreenFixture::SetUp();
        // The offset is kept by the class and not by a screen object, so without this reset the
        // scrolling of one test would carry over into the next.
        ChooseMapLayer::resetRememberedOffset();
        standIn("energy_window.ccbi", "EnergyPopWindow");
    }

    // Running the new scene replaces the one before it, so node pointers from an earlier call
    // should not be used after another open.
    ChooseMapLayer* open(bool showRating = false)
    {
        eng::Scene* scene = ChooseMapLayer::scene(showRating);
        EXPECT_NE(scene, nullptr);
        host.runScene(scene);
        host.runFrames(1);
        return find<ChooseMapLayer>();
    }
    // Looks in the running scene only, and gives null when no tile has the key.
    MapNode* tile(const std::string& mapKey) const
    {
        for (MapNode* each : host.findNodesOfClass<MapNode>())
        {
            if (each->getMapKey() == mapKey)
            {
                return each;
            }
        }
        return nullptr;
    }
    /// Scrolls the strip so the tile of `mapKey` is on screen, then taps it.
    void tapTile(const std::string& mapKey)
    {
        MapNode* target = tile(mapKey);
        ASSERT_NE(target, nullptr) << mapKey;
        ChooseMapLayer* screen = find<ChooseMapLayer>();
        screen->getScrollView()->setContentOffset(eng::Vec2(-target->getPositionX(), 0.0f));
        // The new offset has to take effect before tapNode works out where the tile is on screen.
        host.runFrames(1);
        tapNode(target);
    }
    UnlockMapPopWindow* unlockWindow() const { return find<UnlockMapPopWindow>(); }
    void tapButton(eng::Node* window, const std::string& name)
    {
        // Buttons are found by the name the layout gives them, and only inside the given window,
        // so buttons of the same name elsewhere are not hit.
        eng::Node* button = window->findDescendantByName(name);
        ASSERT_NE(button, nullptr) << name;
        tapNode(button);
    }
};

TEST_F(ChooseMapTest, TheStripShowsTheChallengeMapsInCatalogueOrder)
{
    open();
    std::vector<std::string> shown;
    for (MapNode* each : host.findNodesOfClass<MapNode>())
    {
        shown.push_back(each->getMapKey());
    }
    // The list follows the order in which the tiles are found in the scene, and it must hold these
    // eight keys and nothing else.
    EXPECT_EQ(shown, (std::vector<std::string>{"challenge1", "challenge2", "challenge3", "challenge4",
                                               "challenge5", "challenge6", "challenge7", "challenge8"}));
    // Wider than the screen, as wide as the tiles: the last tile can be scrolled to.
    ChooseMapLayer* screen = find<ChooseMapLayer>();
    const float tileWidth = tile("challenge1")->getContentSize().width;
    // The container has to be as wide as its tiles together: eight tiles of 200, for example,
    // would need 1600.
    EXPECT_FLOAT_EQ(screen->getScrollView()->getContainer()->getContentSize().width, 8 * tileWidth);
    EXPECT_FALSE(log.saw("Assertion failed")) << "every member is bound";
}

TEST_F(ChooseMapTest, TilesShowThePriceWhenLockedAndTheBestWhenUnlocked)
{
    // Only challenge2 is unlocked here, with a best of 432; challenge3 is left alone and serves as
    // the locked example.
    unlock("challenge2", 432);
    open();
    MapNode* locked = tile("challenge3");
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->isLocked());
    EXPECT_EQ(locked->m_pUnlockMapLabel->getString(), "COST:7000");
    EXPECT_FALSE(locked->m_pBestDistanceLabel->isVisible());
    EXPECT_EQ(locked->m_pMapTitleLabel->getString(), "Sandstone Pass");

    MapNode* played = tile("challenge2");
    EXPECT_FALSE(played->isLocked());
    EXPECT_TRUE(played->m_pUnlockedNode->isVisible());
    EXPECT_TRUE(played->m_pBestDistanceLabel->isVisible());
    EXPECT_EQ(played->m_pBestDistanceLabel->getString(), "432m");
}

TEST_F(ChooseMapTest, UnlockingWithEnoughCoinsTakesThemOnceAndSavesTheMap)
{
    // The price is 7000, so one payment leaves 500, the value expected below in the database, on
    // the screen's label and in the file.
    setCoins(7500);
    open();
    tapTile("challenge3");
    UnlockMapPopWindow* window = unlockWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->m_pCostLabel->getString(), "7000");
    EXPECT_EQ(window->m_pCoinDBLabel->getString(), "7500");

    // Two quick taps on confirm: the window is gone after the first, so the second lands
    // on the screen (the next tile, locked, offers its own unlock) and pays nothing.
    const eng::Vec2 at = centreOf(window->findDescendantByName("confirm"));
    host.tap(at);
    host.tap(at);
    host.runFrames(2);
    // A window may or may not be open now. If one is, a price other than 7000 shows that it
    // belongs to a different map.
    if (UnlockMapPopWindow* another = unlockWindow())
    {
        EXPECT_NE(another->getPrice(), 7000);
    }
    EXPECT_EQ(db()->getUserRealCoins(), 500);
    ASSERT_TRUE(db()->isMapUnlocked("challenge3"));
    const MapInfo_DB& saved = db()->getMapInfoMap().at("challenge3");
    EXPECT_EQ(saved.bestDistance, 0);
    EXPECT_EQ(saved.unlockTime.seconds, static_cast<int32_t>(GameUtil::getNowSec()));
    EXPECT_FALSE(tile("challenge3")->isLocked());
    EXPECT_EQ(tile("challenge3")->m_pBestDistanceLabel->getString(), "0m");
    EXPECT_EQ(find<ChooseMapLayer>()->m_pCoinLabel->getString(), "500");

    // The save on disk agrees.
    db()->close();
    ASSERT_TRUE(db()->initWithFile(host.getWritablePath() + "menu.db", ""));
    EXPECT_EQ(db()->getUserRealCoins(), 500);
    EXPECT_TRUE(db()->isMapUnlocked("challenge3"));
}

TEST_F(ChooseMapTest, UnlockingWithoutEnoughCoinsShowsWhatIsMissingAndSavesNothing)
{
    // One coin below the price of 7000, the closest amount that must still be refused.
    setCoins(6999);
    open();
    tapTile("challenge3");
    ASSERT_NE(unlockWindow(), nullptr);
    tapButton(unlockWindow(), "confirm");

    NoEnoughPopWindow* notEnough = find<NoEnoughPopWindow>();
    ASSERT_NE(notEnough, nullptr);
    // The window can be about gems or coins, and here it must say that coins are short.
    EXPECT_FALSE(notEnough->getInfo().isGem);
    EXPECT_EQ(notEnough->m_pCostLabel->getString(), "7000");
    EXPECT_EQ(notEnough->m_pDBLabel->getString(), "6999");
    EXPECT_EQ(db()->getUserRealCoins(), 6999);
    EXPECT_FALSE(db()->isMapUnlocked("challenge3"));
    EXPECT_TRUE(tile("challenge3")->isLocked());

    tapButton(notEnough, "confirm");
    EXPECT_EQ(find<NoEnoughPopWindow>(), nullptr) << "its button closes it";
}

TEST_F(ChooseMapTest, CancellingTheUnlockChangesNothing)
{
    // More than the price, so it is the cancel button that prevents the purchase and not a lack of
    // coins.
    setCoins(9000);
    open();
    tapTile("challenge3");
    ASSERT_NE(unlockWindow(), nullptr);
    tapButton(unlockWindow(), "cancel");
    EXPECT_EQ(unlockWindow(), nullptr);
    EXPECT_EQ(db()->getUserRealCoins(), 9000);
    EXPECT_FALSE(db()->isMapUnlocked("challenge3"));
}

TEST_F(ChooseMapTest, EnergyExactlyTheCostLeadsToTheCarChoiceOneLessToTheEnergyWindow)
{
    // challenge4 costs 2 energy.
    unlock("challenge4");
    {
        // One energy is one less than the map costs, so the energy window opens and the player
        // stays on this screen.
        setEnergy(1);
        open();
        tapTile("challenge4");
        EnergyPopWindow* energy = find<EnergyPopWindow>();
        ASSERT_NE(energy, nullptr);
        EXPECT_TRUE(energy->isTipShown());
        EXPECT_NE(find<ChooseMapLayer>(), nullptr) << "still on the map choice";
    }
    {
        // Exactly the cost is enough. The screen is opened again, which also clears away the
        // energy window of the first case.
        setEnergy(2);
        open();
        tapTile("challenge4");
        EXPECT_EQ(find<EnergyPopWindow>(), nullptr);
        ChooseCarLayer* cars = find<ChooseCarLayer>();
        ASSERT_NE(cars, nullptr);
        EXPECT_EQ(cars->getMapKey(), "challenge4");
        EXPECT_EQ(db()->queryEnergy().energy, 2) << "the car choice takes no energy";
    }
}

TEST_F(ChooseMapTest, ATouchThatLeavesItsTileOrScrollsTheStripOpensNothing)
{
    setCoins(100000);
    open();
    MapNode* first = tile("challenge2");
    MapNode* second = tile("challenge3");
    // Both points are taken before the drag, because the strip may move the tiles while the finger
    // travels.
    const eng::Vec2 from = centreOf(first);
    const eng::Vec2 to = centreOf(second);

    // A drag across to another tile (the strip takes it over on the way).
    host.touchDown(1, from);
    host.runFrames(1);
    EXPECT_TRUE(first->m_pPressedNode->isVisible());
    // The finger moves in ten equal parts with a frame after each, half the way being covered at
    // step 5, so the strip sees a gradual drag and can take the touch over.
    for (int step = 1; step <= 10; ++step)
    {
        host.touchMove(1, from + (to - from) * (static_cast<float>(step) / 10.0f));
        host.runFrames(1);
    }
    host.touchUp(1, to);
    host.runFrames(2);
    EXPECT_FALSE(first->m_pPressedNode->isVisible());
    EXPECT_EQ(unlockWindow(), nullptr);
    EXPECT_NE(find<ChooseMapLayer>(), nullptr);

    // A short slide (too short for the strip to take it) off the tile's bottom edge.
    host.runFor(1.0f);
    const eng::Vec2 edge = first->convertToWorldSpace(eng::Vec2(150.0f, 4.0f));
    host.touchDown(2, edge);
    host.runFrames(1);
    EXPECT_TRUE(first->m_pPressedNode->isVisible());
    // The touch starts 4 units above the tile's lower edge and moves down by 8, which leaves it
    // about 4 units below the tile.
    host.touchMove(2, edge - eng::Vec2(0.0f, 8.0f));
    host.runFrames(1);
    host.touchUp(2, edge - eng::Vec2(0.0f, 8.0f));
    host.runFrames(2);
    EXPECT_FALSE(first->m_pPressedNode->isVisible());
    EXPECT_EQ(unlockWindow(), nullptr);
    EXPECT_NE(find<ChooseMapLayer>(), nullptr);
}

TEST_F(ChooseMapTest, BackForgetsTheStripPositionAReturnFromTheCarChoiceKeepsIt)
{
    ChooseMapLayer* screen = open();
    // An offset other than the default, so that a remembered position can be told apart from a
    // reset one.
    screen->getScrollView()->setContentOffset(eng::Vec2(-100.0f, 0.0f));
    host.runFrames(1);

    // Into the car choice for the first map and back.
    tapNode(tile("challenge1"));
    ASSERT_NE(find<ChooseCarLayer>(), nullptr);
    // Read while the car choice is showing: leaving through a tile has stored the offset.
    EXPECT_FLOAT_EQ(ChooseMapLayer::getRememberedOffset().x, -100.0f);
    find<ChooseCarLayer>()->keyBackClicked();
    host.runFrames(2);
    screen = find<ChooseMapLayer>();
    ASSERT_NE(screen, nullptr);
    EXPECT_FLOAT_EQ(screen->getScrollView()->getContentOffset().x, -100.0f);

    // The back key leaves for the start menu and forgets it.
    screen->keyBackClicked();
    host.runFrames(2);
    EXPECT_NE(find<StartMenuLayer>(), nullptr);
    EXPECT_EQ(ChooseMapLayer::getRememberedOffset(), ChooseMapLayer::kDefaultStripOffset);
    screen = open();
    // A newly opened screen starts at the default offset again, so the earlier -100 is gone for
    // the strip as well as for the stored value.
    EXPECT_EQ(screen->getScrollView()->getContentOffset(), ChooseMapLayer::kDefaultStripOffset);
}

TEST_F(ChooseMapTest, TheRatingWindowIsAskedForOnlyUntilAnswered)
{
    standIn("rate_window.ccbi", "RateAppPopWindow");
    open(true);
    EXPECT_EQ(count<RateAppPopWindow>(), 1u);
    open(false);
    EXPECT_EQ(count<RateAppPopWindow>(), 0u);

    // The flag is added with a bitwise or, which keeps the other bits of the mask, and then saved
    // for the next time the screen opens.
    db()->queryMask().value |= Mask_DB::kRatingAnswered;
    ASSERT_TRUE(db()->updateMask(db()->queryMask()));
    open(true);
    // The window is asked for again, yet the stored answer outweighs the request.
    EXPECT_EQ(count<RateAppPopWindow>(), 0u);
}

TEST_F(ChooseMapTest, AMissingLayoutLeavesThePlayerWhereTheyAre)
{
    open();
    // The layout is damaged only after the map choice has opened, so the failure happens on the
    // way to the car choice. The current screen must then stay, with the error in the log.
    testsupport::writeFile(layouts / "play2.ccbi", "{ broken");
    tapNode(tile("challenge1"));
    EXPECT_NE(find<ChooseMapLayer>(), nullptr);
    EXPECT_TRUE(log.saw("could not be read"));
}

} // namespace
