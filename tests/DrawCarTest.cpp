/*
 * Plays the car draw through a hosted scene with simulated touches: the offer opens from the
 * garage or the shop, its confirm starts an effect, and partway through that effect the gems are
 * paid, the car is saved and the result window appears. The fixture stages a catalogue and a save,
 * and its helpers drive the windows and keep pointers to them for the checks. The tests then
 * compare the save, the cached booths, the lists behind the windows and the sounds played. The
 * last test leaves the windows out and kills a forked process in the middle of its writes to check
 * the save file itself.
 */
#include "scene/DrawCarPopWindow.h"

#include "audio/AudioEngine.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "node/Label.h"
#include "node/MenuItem.h"
#include "node/Scene.h"
#include "save/CarDraw.h"
#include "save/DBHandler.h"
#include "scene/CarBoothNode.h"
#include "scene/DrawCarDetailPopWindow.h"
#include "scene/DrawCarEffectLayer.h"
#include "scene/GarageBoothNode.h"
#include "scene/GarageLayer.h"
#include "scene/SellCarPopWindow.h"
#include "scene/ShopBoothNode.h"
#include "scene/ShopLayer.h"
#include "testing/TestHost.h"

#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Index of the engine's row in the result window's m_rows.
constexpr int kEngine = carPropertyCode(CarProperty::Engine);

/// The car draw opened from the garage list over the staged content, a save that owns
/// "newcar4", and a small catalogue where only the car a test names can be drawn.
class DrawCarTest : public ::testing::Test
{
protected:
    // The small car table is loaded after the race catalogues and before the save and the cache,
    // which are then set up with it in place. The play history is cleared last, so plays() counts
    // only the sounds a test causes.
    void SetUp() override
    {
        eng::AudioEngine::setForceSilent(true);
        ASSERT_TRUE(testsupport::loadRaceCatalogues());
        useCatalogue("coindraw");
        ASSERT_TRUE(testsupport::openSaveWithCar(host.getWritablePath() + DBHandler::kFileName, "newcar4"));
        GarageLayer::forgetScrollOffset();
        Cache::getInstance()->init();
        eng::AudioEngine::getInstance()->clearPlayHistory();
    }
    // The cache, the save handler and the data loader are singletons that outlive the fixture, so
    // what a test put in them has to be undone here. The loader's init() runs last because
    // useCatalogue() had given it the staged table.
    void TearDown() override
    {
        Cache::getInstance()->clear();
        testsupport::leaveScene(host);
        GarageLayer::forgetScrollOffset();
        db()->close();
        GameDataLoader::getInstance()->init();
    }

    static DBHandler* db() { return DBHandler::getInstance(); }

    /// Three cars: "newcar4" (the player's), "coindraw" (5001 coins, level 4, three stars, an
    /// engine range of 3/3) and "gemdraw" (35 gems); only `drawnKey` has a draw weight ("" for
    /// none); with `inShop` every car is for sale in the shop too.
    static void useCatalogue(const std::string& drawnKey, bool inShop = false)
    {
        // Builds one catalogue row. Only the tail depends on the arguments of useCatalogue(): the
        // drawn car ends in "Booth/Detail,10,0,1", another car in "Booth/Detail,,0,1" with its
        // weight left empty, and inShop turns that 0 into 1.
        auto car = [&](const std::string& key, const std::string& head, const std::string& ranges,
                       const std::string& price, int driveLevel)
        {
            return key + head + ranges + "20/20,55/55,1/1,1/1,8/20," + price + ",car/newcar4.ccbi,1/" +
                   std::to_string(driveLevel) + ",1,motor_small.mp3,Booth/Detail," +
                   (key == drawnKey ? "10" : "") + (inShop ? ",1,1" : ",0,1");
        };
        // The odd prices matter: 5001 and 35 do not halve evenly, so the selling tests also see
        // which way the half is rounded.
        const std::vector<std::string> lines = {
            "#CARS",
            car("newcar4", "/Rusty Pickup,1,wheel1:yes/yes,0.4,1,1,", "8/20,8/20,8/20,8/20,8/20,", "coin:500",
                1),
            car("coindraw", "/Coin Draw,3,wheel1:yes/yes,0.4,1,1,", "10/20,3/3,10/20,10/20,10/20,",
                "coin:5001", 4),
            car("gemdraw", "/Gem Draw,2,wheel1:yes/yes,0.4,1,1,", "5/8,5/8,5/8,5/8,5/8,", "gem:35", 2),
            "#UPGRADEPRICE,class1,class2,class3",
            "1,coin:100,coin:100,coin:100",
        };
        // A failed ASSERT in a helper returns from that helper only. The test that called it goes
        // on, although it is already marked as failed.
        ASSERT_TRUE(GameDataLoader::getInstance()->initFromLines(lines, "cars.csv"));
    }

    static void setBalances(int coins, int gems)
    {
        // A reference to the handler's own record, so the new balances are in memory at once and
        // updateUser() then writes them.
        UserInfo_DB& user = db()->getUserInfo();
        user.coin = coins;
        user.gem = gems;
        ASSERT_TRUE(db()->updateUser(user));
    }

    /// The garage list with the offer open on it (through its car draw button).
    void openOffer()
    {
        // A new scene is built on every call, so garage and offer are looked up again each time.
        // Pointers from an earlier call belong to windows that are gone.
        eng::Scene* scene = GarageLayer::scene(0);
        ASSERT_NE(scene, nullptr);
        host.runScene(scene);
        host.runFrames(2);
        garage = find<GarageLayer>();
        ASSERT_NE(garage, nullptr);
        tap(host.findNodeByName("drawCarButton"));
        offer = find<DrawCarPopWindow>();
        ASSERT_NE(offer, nullptr);
    }
    /// Confirms the offer and plays the effect to its end.
    void drawAndWait()
    {
        tap(offer->m_pConfirmBtn.get());
        host.runFor(3.0f);
        result = find<DrawCarDetailPopWindow>();
    }

    // Returns the first node of the class in the running scene, or null. The raw pointer does not
    // keep the node alive, so look it up again after a window has closed and reopened.
    template <class T> T* find() const
    {
        const std::vector<T*> found = host.findNodesOfClass<T>();
        return found.empty() ? nullptr : found.front();
    }
    template <class T> size_t count() const { return host.findNodesOfClass<T>().size(); }
    // The touch point is worked out from the node at the moment of the call, and at least one
    // frame is run so that the press takes effect. Tests that press where a node used to be must
    // save the point beforehand.
    void tap(const eng::Node* node, int frames = 1)
    {
        ASSERT_NE(node, nullptr);
        host.tap(testsupport::centreOf(node));
        host.runFrames(frames);
    }
    /// Two fingers down on `point` in one frame and up in the next: a press the buttons see twice.
    void twoFingerTap(const eng::Vec2& point)
    {
        // The two touches need different ids to count as two fingers. No frame is run after the
        // release, so the caller can add more input to the same frame and must then run frames
        // itself.
        host.touchDown(1, point);
        host.touchDown(2, point);
        host.runFrames(1);
        host.touchUp(1, point);
        host.touchUp(2, point);
    }
    // Gives null for a null root, an unknown name or a node that is not a menu item. tap() then
    // reports the missing button as a failure.
    static eng::MenuItem* button(eng::Node* root, const std::string& name)
    {
        return root ? dynamic_cast<eng::MenuItem*>(root->findDescendantByName(name)) : nullptr;
    }
    // Counts plays since the history was last cleared. Paths are matched by their ending, so the
    // folder in front of "sound/" does not matter.
    static size_t plays(const std::string& sound)
    {
        size_t n = 0;
        for (const auto& play : eng::AudioEngine::getInstance()->getPlayHistory())
        {
            n += play.path.ends_with(sound) ? 1 : 0;
        }
        return n;
    }
    static std::string text(const eng::Label* label) { return label ? label->getString() : "(no label)"; }
    std::string coinLabel() const { return text(garage->getCoinLabel()); }
    std::string gemLabel() const { return text(garage->getGemLabel()); }
    // The width as drawn, whether a bar is sized through its content or through its horizontal
    // scale.
    static float barWidth(const eng::Node* bar) { return bar->getContentSize().width * bar->getScaleX(); }

    // Members are built in this order and destroyed in reverse, so the search paths and the log
    // capture start after the host and end before it.
    eng::TestHost host;
    testsupport::ScopedSearchPaths searchPaths{{SB_TEST_RESOURCES}};
    testsupport::LogCapture log;
    // Borrowed pointers into the scene. openOffer() sets garage and offer, drawAndWait() sets
    // result. coinLabel() and gemLabel() read through garage, so they need openOffer() first.
    GarageLayer* garage = nullptr;
    DrawCarPopWindow* offer = nullptr;
    DrawCarDetailPopWindow* result = nullptr;
};

// ---- the offer ----

TEST_F(DrawCarTest, TheOfferDrawsWithTheCostAndClosesBelowIt)
{
    struct Case
    {
        int gems;
        bool draws;
    };
    // The two sides of the cost: with 150 gems the draw goes ahead and leaves 0, with 149 the
    // confirm only closes the offer.
    for (const Case c : {Case{150, true}, Case{149, false}})
    {
        SCOPED_TRACE(c.gems);
        setBalances(0, c.gems);
        // Counted anew in each round, because the car drawn in the first round stays in the save:
        // 1 car grows to 2, then 2 stays 2.
        const size_t carsBefore = db()->getCarMap().size();
        openOffer();
        EXPECT_EQ(text(offer->m_pGemLabel.get()), "you have " + std::to_string(c.gems) + " gems.");
        EXPECT_EQ(text(offer->m_pCostLabel.get()), "150") << "the layout's cost";
        tap(offer->m_pConfirmBtn.get());
        EXPECT_EQ(count<DrawCarEffectLayer>(), c.draws ? 1u : 0u);
        EXPECT_EQ(count<DrawCarPopWindow>(), c.draws ? 1u : 0u) << "the offer stays under the effect";
        EXPECT_EQ(db()->getUserRealGems(), c.gems) << "nothing is paid before the draw";
        if (c.draws)
        {
            EXPECT_FALSE(offer->m_pConfirmBtn->isEnabled());
            host.runFor(3.0f);
            EXPECT_EQ(db()->getUserRealGems(), 0);
            EXPECT_EQ(count<DrawCarDetailPopWindow>(), 1u);
        }
        // The car counts as owned although keep was never pressed; the draw itself saves it.
        EXPECT_EQ(db()->getCarMap().size(), carsBefore + (c.draws ? 1u : 0u));
        testsupport::leaveScene(host);
    }
}

TEST_F(DrawCarTest, CancelClosesTheOfferAndSpendsNothing)
{
    setBalances(0, 500);
    openOffer();
    tap(button(offer, "cancel"));
    EXPECT_EQ(count<DrawCarPopWindow>(), 0u);
    EXPECT_EQ(db()->getUserRealGems(), 500);
    EXPECT_EQ(plays("sound/button.mp3"), 2u) << "the garage's button and cancel";
}

TEST_F(DrawCarTest, AnEmptyDrawIsRefusedBeforeAnythingIsSpent)
{
    // No car has a draw weight now, so there is nothing to draw although 500 gems would pay for
    // it.
    useCatalogue("");
    setBalances(0, 500);
    openOffer();
    EXPECT_EQ(text(offer->m_pGemLabel.get()), "No car can be drawn right now.");
    EXPECT_FALSE(offer->m_pConfirmBtn->isEnabled());
    offer->onConfirmBtnClicked(nullptr); // even when the press gets through
    // The step that pays is called directly as well, so the refusal must hold there too and not
    // only at the button.
    offer->drawEffectCallBack();
    host.runFrames(2);
    EXPECT_EQ(count<DrawCarEffectLayer>(), 0u);
    EXPECT_EQ(count<DrawCarDetailPopWindow>(), 0u);
    EXPECT_EQ(count<DrawCarPopWindow>(), 1u);
    EXPECT_EQ(db()->getUserRealGems(), 500);
    EXPECT_EQ(db()->getCarMap().size(), 1u);
    // A key outside the catalogue gives -1 instead of a car id, and the balance must not move.
    EXPECT_EQ(CarDraw::payAndSaveDrawnCar("nosuchcar"), -1);
    EXPECT_EQ(db()->getUserRealGems(), 500);
}

TEST_F(DrawCarTest, GemsGoneBeforeTheDrawPointDrawNothingAndTheOfferStays)
{
    setBalances(0, 150);
    openOffer();
    tap(offer->m_pConfirmBtn.get());
    // The confirm was accepted with 150 gems, so only a second look at the balance at the draw
    // point can stop this draw.
    setBalances(0, 100); // spent elsewhere while the effect plays
    host.runFor(3.0f);
    EXPECT_EQ(count<DrawCarDetailPopWindow>(), 0u);
    EXPECT_EQ(count<DrawCarEffectLayer>(), 0u) << "the effect still ends";
    ASSERT_EQ(count<DrawCarPopWindow>(), 1u);
    EXPECT_EQ(db()->getUserRealGems(), 100);
    EXPECT_EQ(db()->getCarMap().size(), 1u);
    EXPECT_EQ(text(offer->m_pGemLabel.get()), "you have 100 gems.");
    // 100 gems are below the cost, so this press takes the same path as the 149 case: the offer
    // closes and no effect starts.
    tap(offer->m_pConfirmBtn.get());
    EXPECT_EQ(count<DrawCarPopWindow>(), 0u) << "the confirm now closes it";
}

// ---- the draw and the drawn car ----

TEST_F(DrawCarTest, TheDrawPaysSavesTheCarAndShowsItWithItsRanges)
{
    setBalances(10, 400);
    openOffer();
    tap(offer->m_pConfirmBtn.get());
    DrawCarEffectLayer* effect = find<DrawCarEffectLayer>();
    ASSERT_NE(effect, nullptr);
    EXPECT_GT(effect->getZOrder(), offer->getZOrder());
    // Up to the draw point nothing changes; at it the gems go and the car is saved.
    host.runFor(1.0f);
    EXPECT_EQ(db()->getUserRealGems(), 400);
    EXPECT_EQ(gemLabel(), "400");
    // The draw point lies between 1.0 and 1.5 seconds of the effect, and 400 - 150 leaves 250. A
    // change to the effect's timing has to keep these two waits on either side of it.
    host.runFor(0.5f);
    EXPECT_EQ(db()->getUserRealGems(), 250);
    EXPECT_EQ(gemLabel(), "250") << "the screen below follows at once";
    EXPECT_EQ(coinLabel(), "10");
    EXPECT_EQ(count<DrawCarPopWindow>(), 0u);
    result = find<DrawCarDetailPopWindow>();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(count<DrawCarEffectLayer>(), 1u) << "the effect plays on above the result";
    EXPECT_GT(effect->getZOrder(), result->getZOrder());
    const std::vector<CarInfo_DB> drawn = db()->getCarsByKey("coindraw");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(result->getCarId(), drawn[0].id);
    // The engine's range is 3/3, so its minimum is 3, while the tire starts at the 10 of 10/20.
    EXPECT_EQ(drawn[0].engine, 3);
    EXPECT_EQ(drawn[0].tire, 10) << "every property at its minimum";
    host.runFor(1.5f);
    EXPECT_EQ(count<DrawCarEffectLayer>(), 0u);

    EXPECT_EQ(text(result->m_pRequiredLevelLabel.get()), "4");
    EXPECT_EQ(text(result->m_pSellPriceLabel.get()), "2500") << "5001 / 2";
    EXPECT_EQ(text(result->m_pCarnameLabel.get()), "Coin Draw");
    // The 52 equals the sum of maximum minus minimum over the staged ranges: four times 20 - 10,
    // plus 20 - 8. Ranges such as 3/3 or 55/55 add nothing, and a car at its minimums has used 0
    // of the steps.
    EXPECT_EQ(text(result->m_pUpgradeLabel.get()), "0/52");
    EXPECT_EQ(result->m_rows[kEngine].m_pInfoNode, nullptr) << "a 3/3 engine has no row";
    EXPECT_EQ(result->m_rows[kEngine].m_pProgressBG, nullptr) << "nor bars";
    const DrawCarDetailPopWindow::Row& tire = result->m_rows[carPropertyCode(CarProperty::Tire)];
    ASSERT_NE(tire.m_pInfoNode, nullptr);
    EXPECT_NE(tire.m_pInfoNode->getParent(), nullptr);
    EXPECT_EQ(text(tire.m_pLabel.get()), "10/20");
    // Bars are scaled so that a value of 100 would be 277 wide. The background and front bars show
    // the maximum, 20 * 2.77 = 55.4, and the progress bar the current value, 10 * 2.77 = 27.7.
    EXPECT_FLOAT_EQ(barWidth(tire.m_pProgressBG.get()), 20 * 277 / 100.0f);
    EXPECT_FLOAT_EQ(barWidth(tire.m_pProgressFront.get()), 20 * 277 / 100.0f);
    EXPECT_FLOAT_EQ(barWidth(tire.m_pProgress.get()), 10 * 277 / 100.0f);
    int stars = 0;
    // Only visible children count, since the container may hold hidden stars too. The 3 comes from
    // the staged row.
    for (const eng::Node* star : result->m_pStarContainer->getChildren())
    {
        stars += star->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(stars, 3);
    EXPECT_EQ(result->m_pCarContainer->getChildrenCount(), 1u) << "the car's picture";
    EXPECT_FALSE(log.saw("Assertion failed")) << "every member is bound";
}

TEST_F(DrawCarTest, KeepingShowsTheCarInTheGarageAndTheCarChoiceAtOnce)
{
    // The second case draws a key the player owns already: a second car of it.
    for (const char* key : {"gemdraw", "newcar4"})
    {
        SCOPED_TRACE(key);
        useCatalogue(key);
        setBalances(0, 150);
        const size_t owned = db()->getCarsByKey(key).size();
        openOffer();
        const size_t listed = garage->getBooths().size();
        drawAndWait();
        ASSERT_NE(result, nullptr);
        const int id = result->getCarId();
        EXPECT_EQ(Cache::getInstance()->getGarageBooth(id), nullptr) << "no booth before the player keeps it";
        // Drops the sounds of opening and confirming the offer, so the counts below belong to the
        // keep button alone.
        eng::AudioEngine::getInstance()->clearPlayHistory();
        tap(button(result, "keep"));
        EXPECT_EQ(count<DrawCarDetailPopWindow>(), 0u);
        EXPECT_EQ(plays("sound/buySuccess.mp3"), 1u);
        EXPECT_EQ(plays("sound/button.mp3"), 0u);
        const std::vector<CarInfo_DB> cars = db()->getCarsByKey(key);
        ASSERT_EQ(cars.size(), owned + 1);
        // With two cars of one key only the id tells them apart, so the new car must come last in
        // the list and carry the id the result window showed.
        EXPECT_EQ(cars.back().id, id);
        auto* garageBooth = dynamic_cast<GarageBoothNode*>(Cache::getInstance()->getGarageBooth(id));
        ASSERT_NE(garageBooth, nullptr);
        EXPECT_EQ(garageBooth->getCarId(), id);
        EXPECT_NE(dynamic_cast<CarBoothNode*>(Cache::getInstance()->getCarBooth(id)), nullptr);
        EXPECT_EQ(garage->getBooths().size(), listed + 1) << "the list shows the new car";
        EXPECT_EQ(db()->getUserRealGems(), 0);
        testsupport::leaveScene(host);
    }
}

TEST_F(DrawCarTest, TheShopOffersTheDrawAndAKeptCarLeavesItsList)
{
    useCatalogue("gemdraw", true);
    // Called again because SetUp ran it while no car was for sale in the shop.
    Cache::getInstance()->init();
    setBalances(0, 150);
    ShopLayer::forgetScrollOffset();
    host.runScene(ShopLayer::scene(true, ""));
    host.runFrames(2);
    auto* shop = find<ShopLayer>();
    ASSERT_NE(shop, nullptr);
    // Reads the shop's booths afresh on every call, so the same check works before and after the
    // car is kept.
    const auto listed = [&](const std::string& key) {
        const auto& booths = shop->getBooths();
        return std::any_of(booths.begin(), booths.end(), [&](const auto& booth) { return booth->getCarKey() == key; });
    };
    // Without this the later check that the car is gone could pass for a car that was never
    // listed.
    ASSERT_TRUE(listed("gemdraw"));
    const size_t before = shop->getBooths().size();

    tap(host.findNodeByName("drawCarButton"));
    offer = find<DrawCarPopWindow>();
    ASSERT_NE(offer, nullptr);
    drawAndWait();
    ASSERT_NE(result, nullptr);
    tap(button(result, "keep"));
    EXPECT_EQ(db()->getCarsByKey("gemdraw").size(), 1u);
    EXPECT_FALSE(listed("gemdraw")) << "an owned car is not for sale";
    EXPECT_EQ(shop->getBooths().size(), before - 1);
    EXPECT_EQ(db()->getUserRealGems(), 0);
}

TEST_F(DrawCarTest, SellingAtOncePaysHalfThePriceInCoinsAndTakesTheCarBack)
{
    struct Case
    {
        const char* key;
        int price; // half the catalogue price, in coins whatever its currency
    };
    // Halves are rounded down: 5001 / 2 gives 2500 and 35 / 2 gives 17. The second car is priced
    // in gems and still pays coins.
    for (const Case c : {Case{"coindraw", 2500}, Case{"gemdraw", 17}})
    {
        SCOPED_TRACE(c.key);
        useCatalogue(c.key);
        setBalances(100, 150);
        openOffer();
        drawAndWait();
        ASSERT_NE(result, nullptr);
        const int id = result->getCarId();
        tap(button(result, "sell"));
        SellCarPopWindow* sell = find<SellCarPopWindow>();
        ASSERT_NE(sell, nullptr);
        // The sell window hangs under the result window, so cancelling removes just the child, and
        // result can be used again for the second sale.
        EXPECT_EQ(sell->getParent(), result);
        EXPECT_EQ(sell->getParam().source, 0);
        EXPECT_EQ(sell->getParam().carKey, c.key);
        EXPECT_EQ(text(sell->m_pSellPriceLabel.get()), std::to_string(c.price));

        // Cancelling there comes back to the drawn car.
        tap(button(sell, "cancel"));
        EXPECT_EQ(count<SellCarPopWindow>(), 0u);
        ASSERT_EQ(count<DrawCarDetailPopWindow>(), 1u);
        EXPECT_NE(db()->findCar(id), nullptr);

        tap(button(result, "sell"));
        // The first sell window is closed, so the pointer has to be fetched again.
        sell = find<SellCarPopWindow>();
        ASSERT_NE(sell, nullptr);
        tap(button(sell, "confirm"));
        EXPECT_EQ(count<DrawCarDetailPopWindow>(), 0u);
        EXPECT_EQ(count<SellCarPopWindow>(), 0u);
        EXPECT_EQ(db()->getUserRealCoins(), 100 + c.price);
        EXPECT_EQ(coinLabel(), std::to_string(100 + c.price)) << "the screen below follows";
        EXPECT_EQ(db()->findCar(id), nullptr);
        // The drawn car is gone and only "newcar4" is left, which also gives the second round the
        // same start.
        EXPECT_EQ(db()->getCarMap().size(), 1u);
        EXPECT_EQ(Cache::getInstance()->getGarageBooth(id), nullptr);
        EXPECT_EQ(garage->getBooths().size(), 1u);
        testsupport::leaveScene(host);
    }
}

// ---- taps twice, and taps during the effect ----

TEST_F(DrawCarTest, DoubleTapsAndTapsDuringTheEffectSpendOnce)
{
    // 1000 gems would pay for six draws, so a second one would show in the balance instead of
    // being refused for lack of gems.
    setBalances(100, 1000);
    openOffer();
    // Points rather than nodes, because the loop below keeps pressing here after the offer and its
    // buttons have gone.
    const eng::Vec2 confirm = testsupport::centreOf(offer->m_pConfirmBtn.get());
    const eng::Vec2 cancel = testsupport::centreOf(button(offer, "cancel"));
    // Two fingers on confirm in one frame, then taps all over the effect, and the back key.
    twoFingerTap(confirm);
    host.runFrames(1);
    tap(offer->m_pConfirmBtn.get());
    EXPECT_EQ(count<DrawCarEffectLayer>(), 1u);
    DrawCarDetailPopWindow* seen = nullptr;
    // The frame limit ends the loop if the effect never does; the check after it then fails
    // instead of the test hanging.
    for (int frame = 0; frame < 150 && count<DrawCarEffectLayer>() > 0; ++frame)
    {
        // True once, on the first frame the result window exists. The effect still lies above it,
        // so these presses on keep and sell must not get through.
        if (!seen && (seen = find<DrawCarDetailPopWindow>()))
        {
            host.tap(testsupport::centreOf(button(seen, "keep")));
            host.tap(testsupport::centreOf(button(seen, "sell")));
        }
        host.tap(frame % 2 ? confirm : cancel);
        if (frame % 10 == 0)
        {
            ASSERT_TRUE(host.scriptKey(eng::HostKey::Back, true));
            host.scriptKey(eng::HostKey::Back, false);
        }
        host.runFrames(1);
    }
    EXPECT_EQ(count<DrawCarEffectLayer>(), 0u);
    EXPECT_EQ(db()->getUserRealGems(), 850) << "one draw";
    EXPECT_EQ(db()->getCarMap().size(), 2u);
    ASSERT_EQ(count<DrawCarDetailPopWindow>(), 1u) << "nothing reached the drawn car's buttons";
    EXPECT_EQ(count<SellCarPopWindow>(), 0u);

    // Twice on sell opens one sell window; twice on its confirm pays once.
    result = find<DrawCarDetailPopWindow>();
    const int id = result->getCarId();
    const eng::Vec2 sell = testsupport::centreOf(button(result, "sell"));
    twoFingerTap(sell);
    host.runFrames(1);
    ASSERT_EQ(count<SellCarPopWindow>(), 1u);
    const eng::Vec2 sold = testsupport::centreOf(button(find<SellCarPopWindow>(), "confirm"));
    // Taken before the sale, because confirming it closes both windows.
    const eng::Vec2 keep = testsupport::centreOf(button(result, "keep"));
    twoFingerTap(sold);
    // No frame has run since the two fingers lifted, so keep is pressed right behind the sale. A
    // sale paid twice would leave 5100 coins instead of 2600.
    host.tap(keep);
    host.runFrames(2);
    EXPECT_EQ(db()->getUserRealCoins(), 100 + 2500);
    EXPECT_EQ(db()->findCar(id), nullptr);
    EXPECT_EQ(Cache::getInstance()->getGarageBooth(id), nullptr) << "not kept after the sale";
    EXPECT_EQ(count<DrawCarDetailPopWindow>(), 0u);
}

TEST_F(DrawCarTest, KeepPressedTwiceKeepsOneCar)
{
    setBalances(0, 150);
    openOffer();
    drawAndWait();
    ASSERT_NE(result, nullptr);
    const eng::Vec2 keep = testsupport::centreOf(button(result, "keep"));
    twoFingerTap(keep);
    host.runFrames(2);
    // The car from SetUp plus one drawn car. The draw had already saved it, so a repeated keep
    // must add neither a second car nor a second booth.
    EXPECT_EQ(db()->getCarMap().size(), 2u);
    EXPECT_EQ(plays("sound/buySuccess.mp3"), 1u);
    EXPECT_EQ(garage->getBooths().size(), 2u);
}

// ---- a killed process ----

/// The save stays whole when the process dies during draws and sales: after every kill the
/// gems, coins and cars on the file agree with some number of whole draws and sales.
TEST_F(DrawCarTest, AKilledProcessLeavesWholeDrawsAndSales)
{
    // Enough gems for 100000 draws, so the child does not run out before it is killed.
    constexpr int kStartGems = CarDraw::kCost * 100000;
    constexpr int kStartCoins = 7;
    constexpr int kSalePrice = 2500;
    const std::string path = host.getWritablePath() + "killed.db";
    const std::string pass = "draw-kill-test";
    db()->close();
    ASSERT_TRUE(db()->initWithFile(path, pass));
    setBalances(kStartCoins, kStartGems);
    const size_t startCars = db()->getCarMap().size();
    // An SQLite connection must not be carried across fork(), so the parent closes the file before
    // each fork and the child opens its own.
    db()->close();

    int committed = 0;
    // The wait before each kill grows from 2 ms to 2 + 23 * 4 = 94 ms, so the kills land at
    // different stages of opening and writing.
    for (int round = 0; round < 24; ++round)
    {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::alarm(20); // never outlives a failed parent
            DBHandler* save = DBHandler::getInstance();
            if (!save->initWithFile(path, pass))
            {
                ::_exit(3);
            }
            // Has no way out of its own: from here only a signal ends the child, and the check on
            // its exit status relies on that.
            for (int n = 0;; ++n)
            {
                const int id = CarDraw::payAndSaveDrawnCar("coindraw");
                // Every other drawn car is sold at once, the others kept.
                if (id > 0 && n % 2 == 0)
                {
                    CarDraw::sellDrawnCar(id, kSalePrice);
                }
            }
        }
        // From inside the opening to many writes in.
        ::usleep(static_cast<useconds_t>(2000 + round * 4000));
        ::kill(child, SIGKILL);
        // Waiting until the child is really gone matters for more than the status: the parent
        // opens the same file next, and no other process may still be writing to it.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;

        ASSERT_TRUE(db()->initWithFile(path, pass));
        // Measured from the starting balance and not from the last round, since the file is never
        // reset. Ten draws with five sales, for example, give 1500 gems spent, 12500 coins earned
        // and five more cars.
        const int spent = kStartGems - db()->getUserRealGems();
        const int earned = db()->getUserRealCoins() - kStartCoins;
        // A remainder would mean the kill fell between parts of one draw that must reach the file
        // together.
        ASSERT_EQ(spent % CarDraw::kCost, 0) << "gems taken without a whole draw";
        ASSERT_EQ(earned % kSalePrice, 0) << "coins paid without a whole sale";
        const int draws = spent / CarDraw::kCost;
        const int sales = earned / kSalePrice;
        EXPECT_EQ(static_cast<int>(db()->getCarMap().size() - startCars), draws - sales)
            << "each draw adds a car and each sale takes one back";
        EXPECT_EQ(static_cast<int>(db()->getCarsByKey("coindraw").size()), draws - sales);
        // Already a running total, so it is replaced and not added to.
        committed = draws;
        db()->close();
    }
    // If every kill had come before the first write, all the checks above would hold with zeros
    // and prove nothing.
    EXPECT_GT(committed, 0) << "the child got to write";
}

} // namespace
