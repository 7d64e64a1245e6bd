/*
 * Plays the shop screens by simulated taps and checks what they show against what the save holds.
 * A test sets balances and experience in the save, puts a scene on the host, taps nodes found by
 * class or name and then reads labels, windows and save figures. The save, the node cache, the map
 * key, the scroll offset and the sound history outlive a single scene, so the fixture resets them
 * around each test. Trades are tried both through the windows and directly through ShopTrade,
 * which also covers a save that has been closed.
 */
#include "scene/ShopLayer.h"

#include "app/SoundPaths.h"
#include "audio/AudioEngine.h"
#include "core/Director.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "node/Label.h"
#include "node/Scene.h"
#include "save/DBHandler.h"
#include "save/ShopTrade.h"
#include "scene/BuyCarPopWindow.h"
#include "scene/CarBoothBase.h"
#include "scene/ChooseCarLayer.h"
#include "scene/ExchangePopWindow.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/ScrollView.h"
#include "scene/ShopBoothNode.h"
#include "scene/ShopDetailLayer.h"
#include "scene/StartMenuLayer.h"
#include "testing/TestHost.h"
#include "vehicle/CarCCBNode.h"

#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

/// The shop screens over the staged content, with the catalogues the start-up loads, the node
/// cache built as the start-up builds it and a fresh save that owns "newcar4".
class ShopTest : public ::testing::Test
{
protected:
    // The save is opened before setMoney and setLevelExp, because both write through it. Each test
    // starts with no money at level 1, so a test that needs a purchase or a higher level must set
    // that itself before it shows a scene.
    void SetUp() override
    {
        eng::AudioEngine::setForceSilent(true);
        ASSERT_TRUE(testsupport::loadRaceCatalogues());
        ASSERT_TRUE(testsupport::openSaveWithCar(host.getWritablePath() + DBHandler::kFileName, "newcar4"));
        setMoney(0, 0);
        setLevelExp(0);
        ShopLayer::scene(true, ""); // forgets a map key an earlier test left
        ShopLayer::forgetScrollOffset();
        Cache::getInstance()->init();
        host.runScene(eng::Scene::create());
        // playCount reads this shared history, so clearing it last makes every count start from
        // zero for the test.
        eng::AudioEngine::getInstance()->clearPlayHistory();
    }
    void TearDown() override
    {
        Cache::getInstance()->clear();
        testsupport::leaveScene(host);
        ShopLayer::forgetScrollOffset();
        db()->close();
    }

    static DBHandler* db() { return DBHandler::getInstance(); }
    // Changes the user record in memory and then saves it. Both balances are replaced on each
    // call, so setMoney(2000, 0) also takes away any gems left from an earlier step.
    static void setMoney(int coins, int gems)
    {
        db()->getUserInfo().coin = coins;
        db()->getUserInfo().gem = gems;
        db()->updateUser(db()->getUserInfo());
    }
    /// Level 1 from 0, 3 from 120, 7 from 680 experience.
    static void setLevelExp(int exp)
    {
        db()->getUserInfo().exp = exp;
        db()->updateUser(db()->getUserInfo());
    }

    // A failed ASSERT here leaves only this helper, not the calling test. Callers therefore check
    // screen<T>() for null before they use the new screen.
    void show(eng::Scene* scene)
    {
        ASSERT_NE(scene, nullptr);
        host.runScene(scene);
        host.runFrames(2);
    }
    // Gives the first node of class T in the running tree, or null when there is none. It hides
    // duplicates, so tests that must prove there is exactly one window use count<T>() instead.
    template <class T> T* screen() const
    {
        const std::vector<T*> found = host.findNodesOfClass<T>();
        return found.empty() ? nullptr : found.front();
    }
    template <class T> size_t count() const { return host.findNodesOfClass<T>().size(); }
    /// Taps the centre of `node` and lets two frames pass (a scene change lands on the next).
    void tap(const eng::Node* node)
    {
        // A missing node is reported here before its centre is asked for. The test itself goes on,
        // so a mistyped name in tapNamed shows up as this failure followed by later ones.
        ASSERT_NE(node, nullptr);
        host.tap(testsupport::centreOf(node));
        host.runFrames(2);
    }
    void tapNamed(const std::string& name) { tap(host.findNodeByName(name)); }
    static size_t playCount(const std::string& path)
    {
        const auto& plays = eng::AudioEngine::getInstance()->getPlayHistory();
        return static_cast<size_t>(
            std::count_if(plays.begin(), plays.end(), [&](const auto& play) { return play.path == path; }));
    }
    static std::vector<std::string> boothKeys(const ShopLayer* shop)
    {
        std::vector<std::string> keys;
        for (const auto& booth : shop->getBooths())
        {
            keys.push_back(booth->getCarKey());
        }
        return keys;
    }
    static std::string text(const eng::Label* label) { return label ? label->getString() : "<none>"; }

    /// The detail screen of `carKey`, opened as the list opens it.
    ShopDetailLayer* openDetail(const std::string& carKey)
    {
        // Opening the page directly skips the lock check of the list. The balance test depends on
        // this: it opens newcar7, which unlocks at level 7, while the save is still at level 1.
        show(ShopDetailLayer::scene(carKey, 0));
        return screen<ShopDetailLayer>();
    }

    eng::TestHost host;
    // Members are built before SetUp runs, so the test resources can already be found when SetUp
    // loads the catalogues.
    testsupport::ScopedSearchPaths searchPaths{{SB_TEST_RESOURCES}};
    testsupport::LogCapture log;
};

// ---- the list ----

TEST_F(ShopTest, ListShowsReachableCarsFirstAndNeverOwnedOrDrawOnlyCars)
{
    struct Case
    {
        int exp;
        int level;
        std::vector<std::string> first; ///< the list's first keys
        size_t unlocked;                ///< booths before the first locked one
    };
    // Level 1 reaches newcar1 only (newcar4 is owned); level 3 also the 1-star cars of
    // levels 2 and 3, in file order, before the locked newcar13 (level 4).
    for (const Case& c : {Case{0, 1, {"newcar1", "newcar2", "newcar3", "newcar13"}, 1},
                          Case{120, 3, {"newcar1", "newcar2", "newcar3", "newcar13"}, 3}})
    {
        SCOPED_TRACE(c.level);
        setLevelExp(c.exp);
        show(ShopLayer::scene(true, ""));
        ShopLayer* shop = screen<ShopLayer>();
        ASSERT_NE(shop, nullptr);
        const std::vector<std::string> keys = boothKeys(shop);
        // Makes the fixed range of four keys below valid. Both cases list exactly four keys, so a
        // longer or shorter list in Case also needs the 4 changed.
        ASSERT_GE(keys.size(), c.first.size());
        EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4), c.first);
        for (size_t i = 0; i < keys.size(); ++i)
        {
            const CarInfo_Config& config = GameDataLoader::getInstance()->getCarConfig(keys[i]);
            EXPECT_TRUE(config.inShop) << keys[i];
            // The index alone decides the expected state, which checks the grouping as well as the
            // locks. With unlocked = 3, booths 0 to 2 must be open and every booth from 3 on
            // locked.
            EXPECT_EQ(shop->getBooths()[i]->isLocked(), i >= c.unlocked) << keys[i];
            EXPECT_EQ(shop->getBooths()[i]->m_pCarLockNode->isVisible(), i >= c.unlocked) << keys[i];
        }
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "newcar4"), 0) << "owned";
        // Within the locked group, stars never fall.
        for (size_t i = c.unlocked + 1; i < keys.size(); ++i)
        {
            EXPECT_LE(GameDataLoader::getInstance()->getCarConfig(keys[i - 1]).star,
                      GameDataLoader::getInstance()->getCarConfig(keys[i]).star);
        }
    }
    EXPECT_FALSE(log.saw("Assertion failed")) << "every member of the list and booths is bound";
}

TEST_F(ShopTest, BoothShowsPriceCurrencyLockLevelAndOnlyUpgradableRows)
{
    struct Case
    {
        const char* carKey;
        bool gem;
        const char* price;
        const char* level;
        const char* upgrades;
        bool gravityRow; ///< newcar13's gravity scale is fixed at 5/5
    };
    // One car priced in coins and one in gems, so each currency image is checked both shown and
    // hidden.
    for (const Case& c : {Case{"newcar13", false, "3000", "4", "0/60", false},
                          Case{"newcar7", true, "60", "7", "0/78", true}})
    {
        SCOPED_TRACE(c.carKey);
        auto* booth = dynamic_cast<ShopBoothNode*>(Cache::getInstance()->getShopBooth(c.carKey));
        ASSERT_NE(booth, nullptr) << "made at start-up";
        EXPECT_EQ(text(booth->m_pCarPriceLabel.get()), c.price);
        EXPECT_EQ(booth->m_pImageGem->isVisible(), c.gem);
        EXPECT_EQ(booth->m_pImageCoin->isVisible(), !c.gem);
        EXPECT_EQ(text(booth->m_pUnlockLevelLabel.get()), c.level);
        EXPECT_EQ(text(booth->m_pUpgradeLabel.get()), c.upgrades);
        EXPECT_EQ(booth->m_rows[carPropertyCode(CarProperty::GravityScale)].m_pInfoNode != nullptr, c.gravityRow);

        // Tries both sides of the limit, which is inclusive: newcar7 stays locked for level 6 and
        // opens for level 7. Locking first also proves that the same booth can change back to
        // open.
        booth->showCarByUserLevel(std::atoi(c.level) - 1);
        EXPECT_TRUE(booth->isLocked());
        EXPECT_TRUE(booth->m_pCarLockNode->isVisible());
        booth->showCarByUserLevel(std::atoi(c.level));
        EXPECT_FALSE(booth->isLocked());
        EXPECT_FALSE(booth->m_pCarLockNode->isVisible());
    }
    // Only the cars the shop sells get a booth.
    EXPECT_EQ(Cache::getInstance()->getShopBooth("drawcar_3_19"), nullptr);
}

TEST_F(ShopTest, OnlyUnlockedBoothsOrTheFirstOneOpen)
{
    // Level 1: newcar1 is open, newcar2 (level 2) locked.
    show(ShopLayer::scene(true, ""));
    ShopLayer* shop = screen<ShopLayer>();
    ASSERT_NE(shop, nullptr);
    ASSERT_GE(shop->getBooths().size(), 2u);
    ASSERT_TRUE(shop->getBooths()[1]->isLocked());
    tap(shop->getBooths()[1].get());
    // Comparing the pointer, not just the class, shows that the same list is still running and was
    // not replaced by a new one.
    EXPECT_EQ(screen<ShopLayer>(), shop) << "a locked booth does not open";
    tap(shop->getBooths()[0].get());
    ShopDetailLayer* detail = screen<ShopDetailLayer>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->getCarKey(), "newcar1");

    // With newcar1 owned too the first booth (newcar2) is locked, and opens all the same.
    CarInfo_DB car = DBHandler::newCarAtMinimum("newcar1");
    // Owning newcar1 takes it off the list, and level 1 reaches nothing else that is for sale.
    // Every booth is then locked, which is the case where the first one must still open.
    ASSERT_TRUE(db()->updateCar(car));
    show(ShopLayer::scene(false, ""));
    shop = screen<ShopLayer>();
    ASSERT_NE(shop, nullptr);
    ASSERT_TRUE(shop->getBooths()[0]->isLocked());
    tap(shop->getBooths()[0].get());
    ASSERT_NE(screen<ShopDetailLayer>(), nullptr);
    EXPECT_EQ(screen<ShopDetailLayer>()->getCarKey(), "newcar2");
}

// ---- buying ----

TEST_F(ShopTest, BuyingSpendsOnceSavesTheCarAndShowsItEverywhere)
{
    // Enough for one newcar1 at 1500 but not for two, leaving 500.
    setMoney(2000, 0);
    // The list scrolled, as a player would before opening a car.
    show(ShopLayer::scene(true, ""));
    // This offset is expected again after the purchase, when the list returns from the car's page.
    // It has to outlast the change of scene.
    screen<ShopLayer>()->getScrollView()->setContentOffset(eng::Vec2(-300.0f, 0.0f), false);
    tap(screen<ShopLayer>()->getBooths()[0].get());
    ShopDetailLayer* detail = screen<ShopDetailLayer>();
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(detail->getCarKey(), "newcar1");
    EXPECT_EQ(text(detail->m_pCarPriceLabel.get()), "1500");
    EXPECT_EQ(text(detail->m_rows[carPropertyCode(CarProperty::Engine)].m_pLabel.get()), "7/19");
    EXPECT_FALSE(log.saw("Assertion failed")) << "every member of the car's page is bound";

    // Two taps on buy: one window.
    const eng::Node* buy = host.findNodeByName("buy");
    // Uses host.tap directly because the fixture's tap runs two frames after each touch, which
    // would let the window open between the two taps.
    host.tap(testsupport::centreOf(buy));
    host.tap(testsupport::centreOf(buy));
    host.runFrames(2);
    ASSERT_EQ(count<BuyCarPopWindow>(), 1u);
    BuyCarPopWindow* window = screen<BuyCarPopWindow>();
    EXPECT_EQ(text(window->m_pCostLabel.get()), "1500");
    EXPECT_FALSE(window->getInfo().isGem);

    // Two taps on confirm in one frame: one purchase.
    const eng::Vec2 confirm = testsupport::centreOf(host.findNodeByName("confirm"));
    // Read before the purchase, since the new car is expected to get the next id after the highest
    // one in the save.
    const int highestId = db()->queryLastCarId();
    host.tap(confirm);
    host.tap(confirm);
    host.runFrames(2);
    EXPECT_EQ(db()->getUserRealCoins(), 500);
    const std::vector<CarInfo_DB> bought = db()->getCarsByKey("newcar1");
    ASSERT_EQ(bought.size(), 1u);
    EXPECT_EQ(bought[0].id, highestId + 1);
    EXPECT_EQ(bought[0].engine, 7) << "at its catalogue minima";
    // A count of exactly one also shows that the second confirm did not go through as another
    // success.
    EXPECT_EQ(playCount(SoundPaths::kBuySuccess), 1u);
    // The purchase must add booths for the new id to the cache, because SetUp filled the cache
    // before this car existed.
    EXPECT_NE(Cache::getInstance()->getGarageBooth(bought[0].id), nullptr);
    EXPECT_NE(Cache::getInstance()->getCarBooth(bought[0].id), nullptr);

    // Back on the list where it was, without the car.
    ShopLayer* shop = screen<ShopLayer>();
    ASSERT_NE(shop, nullptr);
    const std::vector<std::string> keys = boothKeys(shop);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "newcar1"), 0);
    EXPECT_FLOAT_EQ(shop->getScrollView()->getContentOffset().x, -300.0f);

    // The save holds both, read back from the file.
    db()->close();
    ASSERT_TRUE(db()->initWithFile(host.getWritablePath() + DBHandler::kFileName, ""));
    EXPECT_EQ(db()->getUserRealCoins(), 500);
    EXPECT_EQ(db()->getCarsByKey("newcar1").size(), 1u);
}

TEST_F(ShopTest, ShortBalanceShowsWhatIsMissingAndSpendsNothing)
{
    struct Case
    {
        const char* carKey;
        int coins;
        int gems;
        bool gemWindow;
        const char* price;
        const char* balance;
    };
    // Each case has plenty of the wrong currency and too little of the right one: 5000 coins do
    // not help with a price of 60 gems, and 999 gems do not help with 1500 coins. The second case
    // is short by a single coin.
    for (const Case& c : {Case{"newcar7", 5000, 20, true, "60", "20"}, Case{"newcar1", 1499, 999, false, "1500", "1499"}})
    {
        SCOPED_TRACE(c.carKey);
        setMoney(c.coins, c.gems);
        ASSERT_NE(openDetail(c.carKey), nullptr);
        tapNamed("buy");
        NoEnoughPopWindow* window = screen<NoEnoughPopWindow>();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getInfo().isGem, c.gemWindow);
        EXPECT_EQ(text(window->m_pCostLabel.get()), c.price);
        EXPECT_EQ(text(window->m_pDBLabel.get()), c.balance);
        EXPECT_EQ(count<BuyCarPopWindow>(), 0u);
        EXPECT_EQ(db()->getUserRealCoins(), c.coins);
        EXPECT_EQ(db()->getUserRealGems(), c.gems);
        EXPECT_TRUE(db()->getCarsByKey(c.carKey).empty());
    }
}

TEST_F(ShopTest, ConfirmChecksTheBalanceAndOwnershipAgain)
{
    setMoney(2000, 0);
    ShopDetailLayer* detail = openDetail("newcar1");
    ASSERT_NE(detail, nullptr);
    tapNamed("buy");
    ASSERT_NE(screen<BuyCarPopWindow>(), nullptr);
    // The coins went elsewhere while the window was up.
    setMoney(100, 0);
    tapNamed("confirm");
    EXPECT_TRUE(db()->getCarsByKey("newcar1").empty());
    EXPECT_EQ(db()->getUserRealCoins(), 100);
    EXPECT_NE(screen<NoEnoughPopWindow>(), nullptr);

    // A car already owned is not bought twice.
    CarInfo_DB car = DBHandler::newCarAtMinimum("newcar1");
    ASSERT_TRUE(db()->updateCar(car));
    // With 5000 coins the price is no obstacle, so ownership is the only reason left to refuse.
    setMoney(5000, 0);
    // buyCar needs a variable to write the id to; the lambda supplies a throwaway one.
    EXPECT_EQ([] { int id = 0; return ShopTrade::buyCar("newcar1", id); }(), ShopTrade::Result::AlreadyOwned);
    // Calls the page's handler directly, without a window. The page must still be alive here, so
    // the refused confirm above may not have left it.
    detail->onBuyCarConfirmCallback();
    EXPECT_EQ(db()->getCarsByKey("newcar1").size(), 1u);
    EXPECT_EQ(db()->getUserRealCoins(), 5000);
}

TEST_F(ShopTest, TradesRefuseWhatIsNotSoldAndChangeNothingWhenTheSaveRefuses)
{
    // Ample in both currencies, so none of the refusals below can come from a short balance.
    setMoney(100000, 1000);
    int id = 0;
    EXPECT_EQ(ShopTrade::buyCar("drawcar_3_19", id), ShopTrade::Result::NotForSale);
    EXPECT_EQ(ShopTrade::buyCar("no-such-car", id), ShopTrade::Result::NotForSale);

    // A save that is gone takes no money for a car it cannot hold.
    db()->close();
    EXPECT_EQ(ShopTrade::buyCar("newcar1", id), ShopTrade::Result::NotSaved);
    // id started at 0, so the -1 was written by a trade. A caller can tell it from a real car id.
    EXPECT_EQ(id, -1);
    EXPECT_EQ(ShopTrade::exchangeGems(), ShopTrade::Result::NotSaved);
    // The balances can still be read after close, so these checks show that a failed trade leaves
    // the figures in memory as they were.
    EXPECT_EQ(db()->getUserRealCoins(), 100000);
    EXPECT_EQ(db()->getUserRealGems(), 1000);
    EXPECT_TRUE(db()->getCarsByKey("newcar1").empty());
}

// ---- the exchange ----

TEST_F(ShopTest, ExchangeTradesOneHundredGemsForEightHundredCoins)
{
    struct Case
    {
        int gems;
        bool offered;
        int gemsAfter;
        int coinsAfter;
    };
    // 100 gems are just enough and 99 are one short. With 250 gems, one exchange gives 250 - 100 =
    // 150 gems and 50 + 800 = 850 coins.
    for (const Case& c : {Case{100, true, 0, 850}, Case{250, true, 150, 850}, Case{99, false, 99, 50}})
    {
        SCOPED_TRACE(c.gems);
        setMoney(50, c.gems);
        show(ShopLayer::scene(true, ""));
        tapNamed("exchangeButton");
        if (!c.offered)
        {
            NoEnoughPopWindow* window = screen<NoEnoughPopWindow>();
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->getInfo().isGem);
            EXPECT_EQ(window->getInfo().price, 100);
            EXPECT_EQ(window->getInfo().balance, 99);
            EXPECT_EQ(count<ExchangePopWindow>(), 0u);
            continue;
        }
        ASSERT_NE(screen<ExchangePopWindow>(), nullptr);
        const eng::Vec2 confirm = testsupport::centreOf(host.findNodeByName("confirm"));
        // The case with 250 gems is the one that catches a double trade: a second exchange could
        // be paid for and would leave 50 gems and 1650 coins. With 100 gems it would fail for lack
        // of gems anyway.
        host.tap(confirm);
        host.tap(confirm);
        host.runFrames(2);
        EXPECT_EQ(db()->getUserRealGems(), c.gemsAfter);
        EXPECT_EQ(db()->getUserRealCoins(), c.coinsAfter);
        // The totals on the list must follow the trade without the scene being shown again.
        EXPECT_EQ(text(dynamic_cast<eng::Label*>(host.findNodeByName("coinTotal"))), std::to_string(c.coinsAfter));
        EXPECT_EQ(text(dynamic_cast<eng::Label*>(host.findNodeByName("gemTotal"))), std::to_string(c.gemsAfter));
    }
}

// ---- ways in and out ----

TEST_F(ShopTest, BackLeadsWhereTheShopWasOpenedFrom)
{
    // From the hub, back to the hub; the car's page always back to the list.
    show(ShopLayer::scene(true, ""));
    tap(screen<ShopLayer>()->getBooths()[0].get());
    ASSERT_NE(screen<ShopDetailLayer>(), nullptr);
    tapNamed("back");
    ASSERT_NE(screen<ShopLayer>(), nullptr);
    tapNamed("back");
    EXPECT_NE(screen<StartMenuLayer>(), nullptr);

    // From a map's car choice, back to that car choice, also after a car's page.
    show(ChooseCarLayer::scene("challenge1"));
    tapNamed("shopButton");
    ASSERT_NE(screen<ShopLayer>(), nullptr);
    // The map key belongs to the class, not to one list, so it is still known after the car's page
    // has replaced the list.
    EXPECT_EQ(ShopLayer::getMapKey(), "challenge1");
    tap(screen<ShopLayer>()->getBooths()[0].get());
    // The first back returns from the car's page to the list, the second from the list to the car
    // choice.
    tapNamed("back");
    tapNamed("back");
    ChooseCarLayer* choice = screen<ChooseCarLayer>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->getMapKey(), "challenge1");
}

} // namespace
