/*
 * Drives the hub screen through a test host: a test prepares the save, enters the hub, runs frames
 * and taps nodes, then reads labels, bars, the node tree, the log and the save. Order matters,
 * because the windows offered on entry depend on what the save holds at that moment. A requested
 * scene change needs frames to take place, so arrival is checked after some have run. The save and
 * the sound history outlive one visit, so tests that enter the hub repeatedly set the values or
 * clear the history again.
 */
#include "scene/StartMenuLayer.h"

#include "app/SoundPaths.h"
#include "core/Director.h"
#include "node/Label.h"
#include "node/MenuItem.h"
#include "scene/ChooseMapLayer.h"
#include "scene/DayBonusPopWindow.h"
#include "scene/EnergyPopWindow.h"
#include "scene/FirstCarConfirmPopWindow.h"
#include "scene/FirstCarPopWindow.h"
#include "scene/GarageLayer.h"
#include "scene/ShopLayer.h"

#include "support/HubFixture.h"

#include <filesystem>

namespace
{

class StartMenuTest : public testsupport::HubFixture
{
protected:
    // Returns null when no hub came up, so tests assert on the result before using it. Another
    // call replaces the scene, so a hub pointer from an earlier call must not be used after that.
    StartMenuLayer* enterHub()
    {
        host.runScene(StartMenuLayer::scene(false, 0, "", false));
        host.runFrames(2);
        const auto hubs = host.findNodesOfClass<StartMenuLayer>();
        return hubs.empty() ? nullptr : hubs.front();
    }
    // Gives the first match or null. Tests also compare the pointer with an earlier one, to tell
    // the same object from a newly made one.
    template <class T> T* find() const
    {
        const auto found = host.findNodesOfClass<T>();
        return found.empty() ? nullptr : found.front();
    }
    /// A touch that goes down on one node and up on another.
    void drag(const eng::Node* from, const eng::Node* to)
    {
        host.touchDown(1, centreOf(from));
        // The frame makes the press a step of its own. The move has to come before the release, so
        // that the touch ends over the second node.
        host.runFrames(1);
        host.touchMove(1, centreOf(to));
        host.touchUp(1, centreOf(to));
        host.runFrames(2);
    }
    std::string shownText(const char* name) const
    {
        auto* label = dynamic_cast<eng::Label*>(host.findNodeByName(name));
        return label ? label->getString() : "<none>";
    }
    static std::string text(const eng::RefPtr<eng::Label>& label)
    {
        return label ? label->getString() : "<none>";
    }
};

// ---- what the hub shows ----

TEST_F(StartMenuTest, ShowsLevelEnergyJarsAndTotalsFromTheSave)
{
    db()->getUserInfo().exp = 150; // level 2, half way to 3
    db()->getUserInfo().coin = 1234;
    db()->getUserInfo().gem = 56;
    db()->queryEnergy().energy = 4;
    // The stamp is relative to the host's fixed start time, not to the machine's clock, so the
    // countdown comes out the same whenever the test runs.
    db()->queryEnergy().localEnergySec = static_cast<int>(eng::TestHost::kStartSeconds) - 75;
    db()->queryCoinGemTimeBonusDB().curCoin = 75; // cap 150 at level 2
    db()->queryCoinGemTimeBonusDB().curGem = 1;   // cap 4

    StartMenuLayer* hub = enterHub();
    ASSERT_NE(hub, nullptr);
    EXPECT_FALSE(log.saw("Assertion failed")) << "every member is bound";
    EXPECT_EQ(text(hub->m_pLevelLabel), "2");
    ASSERT_NE(hub->getExpBar(), nullptr);
    // Level 1 takes 100 points (99 shows 99 % in the next test), so 150 is 50 points into level 2.
    // A fill of 25 % means that level 2 spans 200 points.
    EXPECT_FLOAT_EQ(hub->getExpBar()->getPercentage(), 25.0f);
    EXPECT_EQ(text(hub->m_pEnergyCountLabel), "4/12");
    // 600 s a point, 75 s (and the frames run) gone: a little under 8:45 left.
    EXPECT_EQ(text(hub->m_pEnergyTimeLabel).substr(0, 3), "08:");
    EXPECT_NEAR(hub->getEnergyBar()->getPercentage(), 100.0f * 4 / 12, 0.01f);
    EXPECT_EQ(text(hub->m_pCollectCoinLabel), "75");
    EXPECT_FLOAT_EQ(hub->getCollectCoinBar()->getPercentage(), 50.0f);
    EXPECT_EQ(text(hub->m_pCollectGemLabel), "1");
    EXPECT_FLOAT_EQ(hub->getCollectGemBar()->getPercentage(), 25.0f);
    EXPECT_EQ(shownText("coinTotal"), "1234");
    EXPECT_EQ(shownText("gemTotal"), "56");

    // The event entry shows, with its highlight for a player without an event score; the
    // message box is hidden with nothing waiting; the invite button shows; the shop is open.
    ASSERT_NE(hub->m_pEventNode, nullptr);
    EXPECT_TRUE(hub->m_pEventNode->isVisible());
    EXPECT_TRUE(hub->m_pEventButtonEffect->isVisible());
    for (eng::Node* hidden : {hub->m_pIncomingBox.get()})
    {
        ASSERT_NE(hidden, nullptr);
        EXPECT_FALSE(hidden->isVisible()) << hidden->getName();
    }
    ASSERT_NE(hub->m_pInviteNode, nullptr);
    EXPECT_TRUE(hub->m_pInviteNode->isVisible());
    EXPECT_EQ(hub->m_pShopBuildingNode->findDescendantByName("soonSign"), nullptr) << "the shop is open";

    // A later change shows on the next frame; an unchanged text is not laid out again.
    const size_t layouts = hub->m_pEnergyCountLabel->getLayoutCount();
    host.runFrames(5);
    EXPECT_EQ(hub->m_pEnergyCountLabel->getLayoutCount(), layouts);
    db()->getUserInfo().gem = 7;
    db()->queryEnergy().energy = 5;
    // One frame is enough because the hub picks the new values up from the save by itself; no call
    // tells it about the change.
    host.runFrames(1);
    EXPECT_EQ(shownText("gemTotal"), "7");
    EXPECT_EQ(text(hub->m_pEnergyCountLabel), "5/12");
}

TEST_F(StartMenuTest, ExperienceBarAndEnergyTimerAtTheirLimits)
{
    struct Case
    {
        int exp;
        const char* level;
        float percent;
    };
    // The top level is full whatever the experience beyond it.
    for (const Case& c : {Case{0, "1", 0.0f}, Case{99, "1", 99.0f}, Case{kTopLevelExp, "3", 100.0f},
                          Case{kTopLevelExp + 12345, "3", 100.0f}})
    {
        db()->getUserInfo().exp = c.exp;
        // 14 is the cap at level 3. The energy checks after the loop use the hub of the last case,
        // so a top level case has to stay last.
        db()->queryEnergy().energy = 14;
        StartMenuLayer* hub = enterHub();
        ASSERT_NE(hub, nullptr);
        EXPECT_EQ(text(hub->m_pLevelLabel), c.level) << c.exp;
        EXPECT_FLOAT_EQ(hub->getExpBar()->getPercentage(), c.percent) << c.exp;
    }
    // Energy at the cap (14 at level 3) waits for nothing.
    StartMenuLayer* hub = find<StartMenuLayer>();
    EXPECT_EQ(text(hub->m_pEnergyCountLabel), "14/14");
    EXPECT_EQ(text(hub->m_pEnergyTimeLabel), "00:00");
    EXPECT_FLOAT_EQ(hub->getEnergyBar()->getPercentage(), 100.0f);
}

// ---- the buildings ----

TEST_F(StartMenuTest, EachBuildingOpensItsScreen)
{
    struct Case
    {
        const char* building;
        // The lambdas capture nothing and so convert to a plain function pointer. That lets one
        // table test for three layer types, although the template argument is fixed at compile
        // time.
        bool (*arrived)(const eng::TestHost&);
    };
    const Case cases[] = {
        {"ShopBuildingNode", [](const eng::TestHost& h) { return !h.findNodesOfClass<ShopLayer>().empty(); }},
        {"GarageBuildingNode",
         [](const eng::TestHost& h) { return !h.findNodesOfClass<GarageLayer>().empty(); }},
        {"PlayBuildingNode",
         [](const eng::TestHost& h) { return !h.findNodesOfClass<ChooseMapLayer>().empty(); }},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(enterHub(), nullptr);
        // Cleared after entry, so that the count of one below covers this tap alone and not the
        // sounds of earlier rounds.
        eng::AudioEngine::getInstance()->clearPlayHistory();
        tapNamed(c.building);
        EXPECT_TRUE(c.arrived(host)) << c.building;
        EXPECT_TRUE(host.findNodesOfClass<StartMenuLayer>().empty()) << c.building;
        EXPECT_EQ(playCount(SoundPaths::kButton), 1u) << c.building;
    }
}

TEST_F(StartMenuTest, ATouchMustEndOnTheBuildingItBeganOn)
{
    StartMenuLayer* hub = enterHub();
    ASSERT_NE(hub, nullptr);
    // A hub that looked at the press alone would open the garage on the first drag, and one that
    // looked at the release alone would open the shop.
    drag(hub->m_pGarageBuildingNode.get(), hub->m_pShopBuildingNode.get());
    drag(hub->m_pPlayBuildingNode.get(), hub->m_pGarageBuildingNode.get());
    EXPECT_EQ(find<StartMenuLayer>(), hub);
    // A requested change would make the next scene differ from the running one, so this also
    // catches a request that has not been carried out yet.
    EXPECT_EQ(eng::Director::getInstance()->getNextScene(), host.getRunningScene());
}

TEST_F(StartMenuTest, TapsAfterLeavingAreIgnored)
{
    StartMenuLayer* hub = enterHub();
    ASSERT_NE(hub, nullptr);
    // The centres are worked out before the first tap, so the three taps can follow each other
    // with no frame and no node lookup in between.
    const eng::Vec2 garage = centreOf(hub->m_pGarageBuildingNode.get());
    const eng::Vec2 race = centreOf(hub->m_pPlayBuildingNode.get());
    const eng::Vec2 energy = centreOf(host.findNodeByName("energyButton"));
    // All in one frame: the garage asks for its scene; the rest must not ask again.
    host.tap(garage);
    host.tap(race);
    host.tap(energy);
    // Checked before a frame runs: a window opened on the old hub would go away with its scene,
    // and a later check would miss it.
    EXPECT_TRUE(host.findNodesOfClass<EnergyPopWindow>().empty());
    host.runFrames(2);
    EXPECT_FALSE(host.findNodesOfClass<GarageLayer>().empty());
    EXPECT_TRUE(host.findNodesOfClass<ChooseMapLayer>().empty());
}

TEST_F(StartMenuTest, BackKeyLeavesTheHubAsItIs)
{
    StartMenuLayer* hub = enterHub();
    ASSERT_NE(hub, nullptr);
    // Called directly in place of a key event. The unchanged pointer afterwards shows that the hub
    // was neither left nor made anew.
    hub->keyBackClicked();
    host.runFrames(2);
    EXPECT_EQ(find<StartMenuLayer>(), hub);
}

// ---- windows offered on entry ----

TEST_F(StartMenuTest, FirstStartWithoutACarOffersTheFirstCar)
{
    // The car has to be gone before entry, because that is when the hub decides on the offer.
    ownNoCar();
    ASSERT_NE(enterHub(), nullptr);
    FirstCarPopWindow* choice = find<FirstCarPopWindow>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->getParent(), find<StartMenuLayer>());
    EXPECT_TRUE(host.findNodesOfClass<DayBonusPopWindow>().empty());

    // A player must pick: the back key does not close it.
    choice->keyBackClicked();
    host.runFrames(1);
    EXPECT_EQ(find<FirstCarPopWindow>(), choice);
}

TEST_F(StartMenuTest, EachCarButtonOffersItsCarAndCancelGoesBackToTheChoice)
{
    ownNoCar();
    ASSERT_NE(enterHub(), nullptr);
    // Expected car for carButton1 to carButton4. The keys do not follow the button numbers: the
    // fourth button offers newcar13.
    const char* keys[] = {"newcar1", "newcar2", "newcar3", "newcar13"};
    for (int i = 0; i < 4; ++i)
    {
        tapNamed("carButton" + std::to_string(i + 1));
        FirstCarConfirmPopWindow* confirm = find<FirstCarConfirmPopWindow>();
        ASSERT_NE(confirm, nullptr) << i;
        EXPECT_EQ(confirm->getCarKey(), keys[i]);
        // The confirm window hangs under the choice, so cancelling takes away the upper window and
        // leaves the lower one for the next round.
        EXPECT_EQ(confirm->getParent(), find<FirstCarPopWindow>());
        ASSERT_TRUE(confirm->m_pCarNameLabel);
        EXPECT_EQ(confirm->m_pCarNameLabel->getString(),
                  GameDataLoader::getInstance()->getCarConfig(keys[i]).nameKey);
        tapNamed("cancelButton");
        EXPECT_TRUE(host.findNodesOfClass<FirstCarConfirmPopWindow>().empty());
        EXPECT_NE(find<FirstCarPopWindow>(), nullptr);
    }
    EXPECT_TRUE(db()->getCarMap().empty());
}

TEST_F(StartMenuTest, ConfirmingGivesExactlyOneCarAtItsMinimumLevels)
{
    ownNoCar();
    StartMenuLayer* hub = enterHub();
    ASSERT_NE(hub, nullptr);
    tapNamed("carButton3");
    eng::Node* confirm = host.findNodeByName("confirmButton");
    ASSERT_NE(confirm, nullptr);
    // The point is kept because the first tap may take the button away. Both taps then land on the
    // same spot with no frame between them.
    const eng::Vec2 point = centreOf(confirm);
    eng::AudioEngine::getInstance()->clearPlayHistory();
    host.tap(point);
    host.tap(point); // a double tap
    host.runFrames(2);

    ASSERT_EQ(db()->getCarMap().size(), 1u);
    // This refers into the car map, so it is last used before the save is read again further down,
    // which may replace the entry behind it.
    const CarInfo_DB& car = db()->getCarMap().begin()->second;
    EXPECT_EQ(car.carKey, "newcar3");
    EXPECT_GT(car.id, 0);
    const CarInfo_Config config = GameDataLoader::getInstance()->getCarConfig("newcar3");
    for (const CarPropertyInfo& property : kCarProperties)
    {
        EXPECT_EQ(car.getLevel(property.property), config.range(property.property).min) << property.name;
    }
    // A new car needs more than its own record: both booths are looked up by the new id and must
    // exist right after the purchase.
    EXPECT_NE(Cache::getInstance()->getGarageBooth(car.id), nullptr);
    EXPECT_NE(Cache::getInstance()->getCarBooth(car.id), nullptr);
    EXPECT_EQ(playCount(SoundPaths::kBuySuccess), 1u);
    EXPECT_TRUE(host.findNodesOfClass<FirstCarPopWindow>().empty());
    EXPECT_TRUE(host.findNodesOfClass<FirstCarConfirmPopWindow>().empty());

    // The save holds it too, and the next visit does not offer a first car again.
    ASSERT_TRUE(db()->initWithFile(host.getWritablePath() + DBHandler::kFileName, ""));
    // The database was just read back from the file, so finding the car here shows that the
    // purchase was written out and not merely held in memory.
    EXPECT_EQ(db()->getCarsByKey("newcar3").size(), 1u);
    ASSERT_NE(enterHub(), nullptr);
    EXPECT_TRUE(host.findNodesOfClass<FirstCarPopWindow>().empty());
}

TEST_F(StartMenuTest, AnUnclaimedDayBonusIsOfferedAndPaysOnce)
{
    ASSERT_TRUE(db()->updateDayBonus(DayBonus_DB{1, 20000, 0, 0, 0, false}));
    // The balance is read first, so the checks hold whatever the starting amount is: gems + 50
    // after the claim, and the same after the second confirm.
    const int gems = db()->getUserRealGems();
    ASSERT_NE(enterHub(), nullptr);
    DayBonusPopWindow* window = find<DayBonusPopWindow>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->m_pBonusGemLabel);
    EXPECT_EQ(window->m_pBonusGemLabel->getString(), "50");

    tapNamed("claimButton");
    EXPECT_TRUE(host.findNodesOfClass<DayBonusPopWindow>().empty());
    EXPECT_EQ(db()->getUserRealGems(), gems + 50);
    // The window and its button are gone by now, so the hub's handler is called directly.
    find<StartMenuLayer>()->onDayBonusConfirm(); // a second confirm of the same day
    EXPECT_EQ(db()->getUserRealGems(), gems + 50);
    EXPECT_TRUE(db()->queryLastDayBonus().claimed);
    EXPECT_EQ(shownText("gemTotal"), std::to_string(gems + 50));

    ASSERT_NE(enterHub(), nullptr);
    EXPECT_TRUE(host.findNodesOfClass<DayBonusPopWindow>().empty()) << "claimed: not offered again";
}

// ---- missing files ----

TEST_F(StartMenuTest, AWindowWhoseFileIsMissingLeavesTheHubUsable)
{
    // A copy of the staged resources without the energy window's file.
    testsupport::TempDir copy;
    // Working on a copy keeps the staged resources whole for other tests. Locals are destroyed in
    // reverse order, so the search path scope below ends while this folder still exists.
    std::filesystem::copy(SB_TEST_RESOURCES, copy.path(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(copy / EnergyPopWindow::kSceneFile);
    testsupport::ScopedSearchPaths only({copy.string(), m_stand.string()});

    StartMenuLayer* hub = enterHub();
    ASSERT_NE(hub, nullptr);
    tapNamed("energyButton");
    EXPECT_TRUE(log.saw("the energy window could not be made"));
    EXPECT_TRUE(host.findNodesOfClass<EnergyPopWindow>().empty());
    // The failed window must not leave the hub believing that one is open, which could block later
    // taps.
    tapNamed("GarageBuildingNode");
    EXPECT_FALSE(host.findNodesOfClass<GarageLayer>().empty()) << "the hub still answers";
}

TEST_F(StartMenuTest, AScreenWhoseFileIsMissingKeepsThePlayerOnTheHub)
{
    testsupport::TempDir copy;
    std::filesystem::copy(SB_TEST_RESOURCES, copy.path(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(copy / ChooseMapLayer::kSceneFile);
    testsupport::ScopedSearchPaths only({copy.string(), m_stand.string()});

    StartMenuLayer* hub = enterHub();
    ASSERT_NE(hub, nullptr);
    tapNamed("PlayBuildingNode");
    EXPECT_TRUE(log.saw("staying on this one"));
    EXPECT_EQ(find<StartMenuLayer>(), hub);
    // A hub that is leaving ignores taps, as TapsAfterLeavingAreIgnored shows. The settings window
    // opening therefore proves that the failed change did not leave the hub in that state.
    tapNamed("settingsButton");
    EXPECT_NE(host.findNodeByName("SettingPopLayer"), nullptr);
}

} // namespace
