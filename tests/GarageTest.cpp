/*
 * Drives the garage list, the car screen and their windows through real taps in a test host and
 * checks what is drawn, what is saved and what is paid. The base fixture prepares the singletons
 * that the screens read: catalogues, save, booth cache and remembered scroll offset. The fixtures
 * derived from it swap in a small price catalogue, add energy for the race, or vary screen width
 * and language. A test usually adds cars to the save, sets the coins, shows a scene, fetches the
 * screen's node by class, taps a button and compares labels with the save. Because the singletons
 * outlive a test, setup and teardown reset them in a fixed order.
 */
#include "scene/GarageLayer.h"

#include "core/Director.h"
#include "data/Cache.h"
#include "data/GameDataLoader.h"
#include "data/LocalLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/GameNodeParamLoader.h"
#include "node/Label.h"
#include "node/MenuItem.h"
#include "node/Scene.h"
#include "render/GLES2Renderer.h"
#include "render/Image.h"
#include "save/DBHandler.h"
#include "scene/ChooseCarLayer.h"
#include "scene/GarageBoothNode.h"
#include "scene/GarageDetailLayer.h"
#include "scene/NoEnoughPopWindow.h"
#include "scene/ScrollView.h"
#include "scene/SellCarPopWindow.h"
#include "scene/StartMenuLayer.h"
#include "scene/UpgradePopWindow.h"
#include "testing/TestHost.h"
#include "world/GameNode.h"

#include "SdlWindow.h"
#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// The property code doubles as the index into the m_rows of the booth, the car screen and the
// upgrade window.
constexpr int kEngine = carPropertyCode(CarProperty::Engine);

/// The garage screens over the staged content and a fresh save (which owns "newcar4"), with
/// the catalogues the race reads loaded as the start-up loads them.
class GarageTest : public ::testing::Test
{
protected:
    // The host is created here and not in SetUp, so a derived SetUp can ask the director for the
    // visible size before it calls this class's SetUp. The height stays 640; the width is what the
    // layout tests vary.
    explicit GarageTest(float width = 1136.0f)
        : host(std::make_unique<eng::TestHost>(eng::Size(width, 640.0f), eng::Size(width, 640.0f)))
    {
    }

    // The order matters: the catalogues describe the cars, the save says which are owned, and the
    // cache builds booths from both, so it comes after them.
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::loadRaceCatalogues());
        // The player's first car.
        ASSERT_TRUE(
            testsupport::openSaveWithCar(host->getWritablePath() + DBHandler::kFileName, kFirstCarKey));
        setCoins(0);
        // The offset is kept outside the layer, so a list scrolled by an earlier test would
        // otherwise open at that place here.
        GarageLayer::forgetScrollOffset();
        Cache::getInstance()->init();
        host->runScene(eng::Scene::create());
    }
    // Undoes the shared state for the next test. The final init puts the staged catalogue back,
    // because GarageCatalogueTest replaces the loader's content with its own lines.
    void TearDown() override
    {
        Cache::getInstance()->clear();
        testsupport::leaveScene(*host);
        GarageLayer::forgetScrollOffset();
        db()->close();
        GameDataLoader::getInstance()->init();
    }

    static DBHandler* db() { return DBHandler::getInstance(); }
    // Changes the user record in place and then writes it to the save. An open screen is not told,
    // so a test that changes coins under one has to redraw it or expect the old marks.
    static void setCoins(int coins)
    {
        db()->getUserInfo().coin = coins;
        db()->updateUser(db()->getUserInfo());
    }
    static int coins() { return db()->getUserRealCoins(); }
    static constexpr const char* kFirstCarKey = "newcar4";
    // Needs the car that SetUp put in the save: front() has no meaning on an empty result. The id
    // is looked up because the save, and not the test, decides it.
    static int firstCarId() { return db()->getCarsByKey(kFirstCarKey).front().id; }

    /// Saves a car of `carKey` with levels this far above its minima (by property code) and
    /// builds its booths, as buying a car does.
    static int addCar(const std::string& carKey, const std::map<CarProperty, int>& raised = {})
    {
        CarInfo_DB car = DBHandler::newCarAtMinimum(carKey);
        for (const auto& [property, steps] : raised)
        {
            car.setLevel(property, car.getLevel(property) + steps);
        }
        // The car is saved before its booths are built, since the cache is given nothing but the
        // id.
        EXPECT_TRUE(db()->updateCar(car));
        // The car choice's booth is another screen's; the garage's must be there.
        Cache::getInstance()->addOwnedCarBooths(car.id);
        EXPECT_NE(Cache::getInstance()->getGarageBooth(car.id), nullptr);
        return car.id;
    }

    /// Runs `scene` as the player's screen and lets it settle.
    void show(eng::Scene* scene)
    {
        ASSERT_NE(scene, nullptr);
        host->runScene(scene);
        host->runFrames(2);
    }
    // Returns the first node of the class in the running scene, or null. The pointer owns nothing:
    // once a tap replaces the screen it must be fetched again.
    template <class T> T* screen() const
    {
        const std::vector<T*> found = host->findNodesOfClass<T>();
        return found.empty() ? nullptr : found.front();
    }
    template <class T> size_t count() const { return host->findNodesOfClass<T>().size(); }

    /// Taps where `node` is drawn (its centre), then lets a frame pass.
    void tap(eng::Node* node)
    {
        ASSERT_NE(node, nullptr);
        const eng::Size size = node->getContentSize();
        host->tap(node->convertToWorldSpace(eng::Vec2(size.width * 0.5f, size.height * 0.5f)));
        host->runFrames(1);
    }
    /// The first button below `node`.
    static eng::MenuItem* buttonIn(eng::Node* node)
    {
        eng::MenuItem* found = nullptr;
        if (node)
        {
            node->walk(
                [&](eng::Node* each)
                {
                    if (!found)
                    {
                        found = dynamic_cast<eng::MenuItem*>(each);
                    }
                });
        }
        return found;
    }
    // Gives null for a missing root, an unknown name or a node that is no button.
    static eng::MenuItem* namedButton(eng::Node* root, const std::string& name)
    {
        return root ? dynamic_cast<eng::MenuItem*>(root->findDescendantByName(name)) : nullptr;
    }
    // Width in the parent's units. The bars are compared after scaling, so it makes no difference
    // whether a length comes from the content size or from the scale.
    static float barWidth(const eng::Node* bar) { return bar->getContentSize().width * bar->getScaleX(); }

    // Declared first, so it exists before the search paths and the log capture and is destroyed
    // after them.
    std::unique_ptr<eng::TestHost> host;
    testsupport::ScopedSearchPaths searchPaths{{SB_TEST_RESOURCES}};
    testsupport::LogCapture log;
};

/// A small catalogue for the price and row rules: every price class costs 100, 200, 300, ...
/// coins per step; "fixedengine" has an engine range of 2/2; "gemcar" is bought for gems.
class GarageCatalogueTest : public GarageTest
{
protected:
    // Runs the base setup first and then replaces the staged car data, so these tests do not
    // depend on the real prices.
    void SetUp() override
    {
        GarageTest::SetUp();
        // The trailing columns are the same for the four cars, which leaves the ranges and the
        // price as the parts that differ.
        const std::string tail = ",car/newcar4.ccbi,1/1,1,motor_small.mp3,Booth/Detail,,1,1";
        // A pair is minimum/maximum: 10/20 leaves ten steps, while 20/20, 55/55 and 1/1 leave
        // none. "newcar4" has to stay in the catalogue because the save already owns it.
        std::vector<std::string> lines = {
            "#CARS",
            "newcar4/Rusty "
            "Pickup,1,wheel1:yes/yes,0.4,1,1,8/20,8/20,8/20,8/20,8/20,20/20,55/55,1/1,1/1,8/20,coin:500" +
                tail,
            "coincar/Coin "
            "Car,3,wheel1:yes/yes,0.4,1,1,10/20,10/20,10/20,10/20,10/20,20/20,55/55,1/1,1/1,10/20,coin:1000" +
                tail,
            "fixedengine/Fixed "
            "Engine,2,wheel1:yes/yes,0.4,1,1,5/8,2/2,5/8,5/8,5/8,20/20,55/55,1/1,1/1,5/8,coin:900" +
                tail,
            "gemcar/Gem Car,2,wheel1:yes/yes,0.4,1,1,5/8,5/8,5/8,5/8,5/8,20/20,55/55,1/1,1/1,5/8,gem:35" +
                tail,
            "#UPGRADEPRICE,class1,class2,class3",
        };
        // The three classes cost the same, so expected prices follow from the step number alone.
        // Fifteen steps cover the longest range here, 8/20 with its twelve.
        for (int step = 1; step <= 15; ++step)
        {
            const std::string price = "coin:" + std::to_string(100 * step);
            lines.push_back(std::to_string(step) + "," + price + "," + price + "," + price);
        }
        ASSERT_TRUE(GameDataLoader::getInstance()->initFromLines(lines, "cars.csv"));
        // The booths built by the base setup still show the staged catalogue, so they are built
        // again from the new lines.
        Cache::getInstance()->init();
    }
};

// ---- what the booth and the car screen show ----

TEST_F(GarageCatalogueTest, APropertyThatCannotBeUpgradedHasNoRowAndTheBarsFollowTheLevels)
{
    // Tires go from 5 to 7 in a range of 5/8, so the level, the maximum and the minimum are all
    // different numbers in the checks below.
    const int id = addCar("fixedengine", {{CarProperty::Tire, 2}});
    setCoins(10000);
    auto* booth = dynamic_cast<GarageBoothNode*>(Cache::getInstance()->getGarageBooth(id));
    ASSERT_NE(booth, nullptr);
    // A range of 2/2 has no step to offer, so its row is left without nodes; code that goes
    // through m_rows must expect null members.
    EXPECT_EQ(booth->m_rows[kEngine].m_pInfoNode, nullptr);
    const int tire = carPropertyCode(CarProperty::Tire);
    ASSERT_NE(booth->m_rows[tire].m_pInfoNode, nullptr);
    EXPECT_NE(booth->m_rows[tire].m_pInfoNode->getParent(), nullptr);
    // In the booth one level is 1.42 units wide: the background spans the maximum, 8 levels or
    // 11.36, and the fill the current 7 levels, 9.94.
    EXPECT_FLOAT_EQ(barWidth(booth->m_rows[tire].m_pProgressBG.get()), 8 * 142 / 100.0f);
    EXPECT_FLOAT_EQ(barWidth(booth->m_rows[tire].m_pProgress.get()), 7 * 142 / 100.0f);
    EXPECT_EQ(booth->m_pUpgradeLabel->getString(), "2/15") << "five ranges of 3, the engine adds none";
    EXPECT_EQ(booth->m_pTestTitleLabel->getString(), "Fixed Engine") << "no text for the name key: the key";

    show(GarageDetailLayer::scene({id}, ""));
    GarageDetailLayer* detail = screen<GarageDetailLayer>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->m_rows[kEngine].m_pInfoNode, nullptr);
    const GarageDetailLayer::Row& row = detail->m_rows[tire];
    ASSERT_NE(row.m_pInfoNode, nullptr);
    EXPECT_EQ(row.m_pLabel->getString(), "7/8");
    // The car screen uses a larger scale, 2.77 units a level, so 8 levels give 22.16 and 7 give
    // 19.39.
    EXPECT_FLOAT_EQ(barWidth(row.m_pProgressBG.get()), 8 * 277 / 100.0f);
    EXPECT_FLOAT_EQ(barWidth(row.m_pProgressFront.get()), 8 * 277 / 100.0f);
    EXPECT_FLOAT_EQ(barWidth(row.m_pProgress.get()), 7 * 277 / 100.0f);
    // Steps are counted from the minimum: from 5, levels 6 and 7 were steps one and two, so going
    // to 8 is step three and costs 300.
    EXPECT_EQ(row.m_pPriceLabel->getString(), "300") << "the third step of its class";
    EXPECT_FALSE(log.saw("Assertion failed")) << "every member is bound";
}

TEST_F(GarageCatalogueTest, TheSellPriceIsHalfThePriceAndTheUpgradesInCoins)
{
    struct Case
    {
        const char* carKey;
        std::map<CarProperty, int> raised;
        int price;
    };
    // Halving drops the fraction: 35 / 2 is 17. In the last case two properties are raised once,
    // and each is priced from its own first step: (1000 + 100 + 100) / 2 = 600.
    const Case cases[] = {
        {"coincar", {{CarProperty::Engine, 2}}, 650}, // (1000 + 100 + 200) / 2
        {"gemcar", {}, 17},                           // 35 gems, paid back as 17 coins
        {"coincar", {{CarProperty::Power, 1}, {CarProperty::GravityScale, 1}}, 600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.carKey);
        // The cars of earlier rounds stay in the save, but the scene is given one id and so shows
        // just the new car.
        const int id = addCar(c.carKey, c.raised);
        show(GarageDetailLayer::scene({id}, ""));
        GarageDetailLayer* detail = screen<GarageDetailLayer>();
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->getSellPrice(), c.price);
        EXPECT_EQ(detail->m_pSellPriceLabel->getString(), std::to_string(c.price));
    }
}

TEST_F(GarageCatalogueTest, TheAffordabilityMarkFollowsTheCoinsAndAMaximumHasNoButton)
{
    const int id = addCar("coincar", {{CarProperty::Engine, 10}}); // engine at its maximum, 20
    setCoins(150); // the first step (100) of the others is affordable, the engine has none
    show(GarageDetailLayer::scene({id}, ""));
    GarageDetailLayer* detail = screen<GarageDetailLayer>();
    ASSERT_NE(detail, nullptr);
    // At the maximum the row itself remains with its level, but it has no button container, so
    // this member needs a null check of its own.
    EXPECT_EQ(detail->m_rows[kEngine].m_pBtnContainer, nullptr);
    EXPECT_FALSE(detail->m_rows[kEngine].m_pClickable->isVisible());
    const int power = carPropertyCode(CarProperty::Power);
    EXPECT_TRUE(detail->m_rows[power].m_pClickable->isVisible());
    setCoins(99);
    // The coins were changed behind the screen's back, so it is told to draw the car at index 0 of
    // its id list again. With 99 coins the 100-coin step is out of reach and the mark goes.
    detail->initByCarKeyIndex(0);
    EXPECT_FALSE(detail->m_rows[power].m_pClickable->isVisible());
    // Six properties of this car have a range of 10/20, which makes 60 possible steps; the ten
    // engine steps are the ones done.
    EXPECT_EQ(detail->m_pUpgradeLabel->getString(), "10/60");
}

// ---- upgrading ----

TEST_F(GarageCatalogueTest, TheUpgradeWindowStaysOpenForTheNextStepOnlyWhileItCanBePaid)
{
    struct Case
    {
        const char* name;
        int raised; // engine steps already done (range 10/20)
        int coins;
        bool staysOpen;
    };
    // Step k costs 100 (k + 1).
    const Case cases[] = {
        {"room and coins for more", 0, 1000, true},
        {"the last level", 9, 5000, false},
        {"coins left below the next price", 0, 100 + 199, false},
        {"coins left exactly the next price", 0, 100 + 200, true},
    };
    // After paying, the rest is compared with the next price. From 299 coins, 199 remain and the
    // next step costs 200, so the window closes; from 300 exactly 200 remain and it stays. At nine
    // steps, 1000 of 5000 coins are paid and the engine reaches 20, so it closes although 4000 are
    // left.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int id = addCar("coincar", {{CarProperty::Engine, c.raised}});
        setCoins(c.coins);
        show(GarageDetailLayer::scene({id}, ""));
        GarageDetailLayer* detail = screen<GarageDetailLayer>();
        ASSERT_NE(detail, nullptr);
        tap(buttonIn(detail->m_rows[kEngine].m_pBtnContainer.get()));
        UpgradePopWindow* window = screen<UpgradePopWindow>();
        ASSERT_NE(window, nullptr);
        const int price = 100 * (c.raised + 1);
        EXPECT_EQ(window->m_pCostLabel->getString(), std::to_string(price));
        // The window has a row for several properties and shows the one being upgraded.
        EXPECT_TRUE(window->m_rows[kEngine].m_pNode->isVisible());
        EXPECT_FALSE(window->m_rows[carPropertyCode(CarProperty::Tire)].m_pNode->isVisible());

        tap(namedButton(window, "confirm"));
        // Read from the save and not from a label, so the step is known to be stored as well as
        // drawn.
        EXPECT_EQ(db()->findCar(id)->engine, 10 + c.raised + 1);
        EXPECT_EQ(coins(), c.coins - price);
        EXPECT_EQ(detail->m_rows[kEngine].m_pLabel->getString(), levelText(10 + c.raised + 1, 20))
            << "redrawn";
        EXPECT_EQ(count<UpgradePopWindow>(), c.staysOpen ? 1u : 0u);
        // The window pointer may be used just in this case: a closed window has left the scene and
        // may already be gone.
        if (c.staysOpen)
        {
            EXPECT_EQ(window->m_pCostLabel->getString(), std::to_string(price + 100));
            EXPECT_EQ(window->m_rows[kEngine].m_pLabel->getString(), levelText(10 + c.raised + 1, 20));
        }
    }
}

TEST_F(GarageCatalogueTest, WithoutTheCoinsNothingIsSpent)
{
    const int id = addCar("coincar");
    // One coin below the first step's price of 100, so the balance fails by the smallest possible
    // amount.
    setCoins(99);
    show(GarageDetailLayer::scene({id}, ""));
    GarageDetailLayer* detail = screen<GarageDetailLayer>();
    ASSERT_NE(detail, nullptr);
    tap(buttonIn(detail->m_rows[kEngine].m_pBtnContainer.get()));
    EXPECT_EQ(count<UpgradePopWindow>(), 0u);
    NoEnoughPopWindow* short99 = screen<NoEnoughPopWindow>();
    ASSERT_NE(short99, nullptr) << "the player is told what is missing";
    EXPECT_EQ(short99->getInfo().price, 100);
    EXPECT_EQ(short99->getInfo().balance, 99);
    EXPECT_FALSE(short99->getInfo().isGem);
    EXPECT_EQ(coins(), 99);
    EXPECT_EQ(db()->findCar(id)->engine, 10);
    // Closing the message first clears the way for the next tap on the upgrade button.
    tap(namedButton(short99, "cancel"));
    EXPECT_EQ(count<NoEnoughPopWindow>(), 0u);

    // A window opened with the coins, which are gone before the confirm: the balance is
    // checked again.
    setCoins(100);
    tap(buttonIn(detail->m_rows[kEngine].m_pBtnContainer.get()));
    UpgradePopWindow* window = screen<UpgradePopWindow>();
    ASSERT_NE(window, nullptr);
    // The window is already open with an offer of 100, so a check made at opening time alone would
    // let this confirm through.
    setCoins(40);
    tap(namedButton(window, "confirm"));
    EXPECT_EQ(coins(), 40);
    EXPECT_EQ(db()->findCar(id)->engine, 10);
    EXPECT_EQ(count<UpgradePopWindow>(), 0u) << "it closes: the step cannot be paid";
}

TEST_F(GarageCatalogueTest, ADoubleTapOnAnUpgradeButtonOpensOneWindow)
{
    const int id = addCar("coincar");
    setCoins(1000);
    show(GarageDetailLayer::scene({id}, ""));
    GarageDetailLayer* detail = screen<GarageDetailLayer>();
    ASSERT_NE(detail, nullptr);
    eng::MenuItem* button = buttonIn(detail->m_rows[kEngine].m_pBtnContainer.get());
    tap(button);
    // This tap lands on the same point while the window is open. The unchanged 1000 coins show
    // that it did not pay for a step there either.
    tap(button);
    EXPECT_EQ(count<UpgradePopWindow>(), 1u);
    EXPECT_EQ(coins(), 1000);
}

// ---- the list ----

TEST_F(GarageTest, TheListShowsHigherStarsFirstThenMoreUpgrades)
{
    // Five steps are more than either three-star car gets, so this car would lead the list if
    // upgrades were compared before stars.
    const int twoStar = addCar("newcar5", {{CarProperty::Engine, 5}});
    const int threeStarFew = addCar("newcar8", {{CarProperty::Tire, 1}});
    // Three steps over two properties against one step on the other three-star car: the sum
    // decides between equal stars.
    const int threeStarMany = addCar("newcar9", {{CarProperty::Tire, 2}, {CarProperty::Power, 1}});
    show(GarageLayer::scene(0));
    GarageLayer* garage = screen<GarageLayer>();
    ASSERT_NE(garage, nullptr);
    std::vector<int> shown;
    // Starts below zero so that a first booth at x = 0 still passes the strict comparison.
    float lastX = -1.0f;
    for (const auto& booth : garage->getBooths())
    {
        shown.push_back(booth->getCarId());
        EXPECT_GT(booth->getPositionX(), lastX) << "left to right";
        lastX = booth->getPositionX();
        EXPECT_EQ(booth->getParent(), garage->getScrollView()->getContainer());
    }
    EXPECT_EQ(shown, (std::vector<int>{threeStarMany, threeStarFew, twoStar, firstCarId()}));
}

TEST_F(GarageTest, ComingBackFromACarShowsTheSamePlaceAndLeavingForgetsIt)
{
    // With the first car this makes six booths, enough to reach past the screen so that the list
    // can be dragged.
    for (const char* key : {"newcar5", "newcar6", "newcar8", "newcar9", "newcar10"})
    {
        addCar(key);
    }
    show(GarageLayer::scene(0));
    GarageLayer* garage = screen<GarageLayer>();
    ASSERT_NE(garage, nullptr);
    // Drag the list well to the left, from the middle of the screen.
    host->touchDown(1, eng::Vec2(900, 320));
    // The finger goes from 900 to 400 in steps of 40 points with a frame after each, so the list
    // sees a movement and not a single jump.
    for (int x = 880; x >= 400; x -= 40)
    {
        host->touchMove(1, eng::Vec2(static_cast<float>(x), 320));
        host->runFrames(1);
    }
    host->touchUp(1, eng::Vec2(400, 320));
    // Any motion left after the release has to end first; an offset read too early would differ
    // from the one remembered when the booth is opened.
    host->runFor(2.0f);
    const eng::Vec2 offset = garage->getScrollView()->getContentOffset();
    ASSERT_LT(offset.x, -100.0f) << "the list moved";

    // The tap goes to the booth's drawn centre, so the index has to name one that is on the screen
    // at this offset.
    GarageBoothNode* booth = garage->getBooths()[3].get();
    const int carId = booth->getCarId();
    tap(booth);
    host->runFrames(2);
    GarageDetailLayer* detail = screen<GarageDetailLayer>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->getCurrentCarId(), carId);

    tap(namedButton(detail, "back"));
    host->runFrames(2);
    // The earlier layer was replaced by the car screen, so the old pointer must not be used for
    // the new list.
    garage = screen<GarageLayer>();
    ASSERT_NE(garage, nullptr);
    EXPECT_EQ(garage->getScrollView()->getContentOffset(), offset);
    ASSERT_EQ(garage->getBooths().size(), 6u) << "every cached booth came back";

    // Leaving for the start menu clears the remembered offset, unlike opening a car, which keeps
    // it. A later visit therefore starts at the beginning again.
    garage->keyBackClicked();
    host->runFrames(2);
    ASSERT_NE(screen<StartMenuLayer>(), nullptr);
    EXPECT_EQ(GarageLayer::getRememberedOffset(), eng::Vec2());
    show(GarageLayer::scene(0));
    EXPECT_EQ(screen<GarageLayer>()->getScrollView()->getContentOffset(), eng::Vec2());
}

TEST_F(GarageTest, ARememberedPlaceBeyondAShorterListShowsItsEnd)
{
    std::vector<int> added;
    for (const char* key : {"newcar5", "newcar6", "newcar8", "newcar9", "newcar10"})
    {
        added.push_back(addCar(key));
    }
    show(GarageLayer::scene(0));
    GarageLayer* garage = screen<GarageLayer>();
    ASSERT_NE(garage, nullptr);
    const float visibleWidth = eng::Director::getInstance()->getVisibleSize().width;
    const float fullWidth = garage->getScrollView()->getContainer()->getContentSize().width;
    // The margin keeps the end offset well away from zero, so the end of the list cannot be
    // mistaken for its start.
    ASSERT_GT(fullWidth, visibleWidth + 200.0f) << "the list reaches past the screen";
    // Scrolled to the very end, then opened the last booth.
    garage->getScrollView()->setContentOffset(eng::Vec2(visibleWidth - fullWidth, 0.0f), false);
    // The content offset is negative when scrolled: its lowest value is the visible width minus
    // the list width, which brings the last booth into view.
    tap(garage->getBooths().back().get());
    host->runFrames(2);
    GarageDetailLayer* detail = screen<GarageDetailLayer>();
    ASSERT_NE(detail, nullptr);

    // Cars gone while the car was shown: the list comes back shorter, at its own end.
    for (size_t i = 0; i + 1 < added.size(); ++i)
    {
        // Sells four of the five added cars directly in the save, which leaves the last one and
        // the first car for the list to show.
        ASSERT_TRUE(db()->sellCar(added[i]));
    }
    tap(namedButton(detail, "back"));
    host->runFrames(2);
    garage = screen<GarageLayer>();
    ASSERT_NE(garage, nullptr);
    const float width = garage->getScrollView()->getContainer()->getContentSize().width;
    ASSERT_LT(width, fullWidth);
    // The remembered offset is now too far left and is limited to the new end. For a visible width
    // of 1136, a list of 1500 would end at -364; one of 900 fits whole, so min() holds it at 0.
    EXPECT_FLOAT_EQ(garage->getScrollView()->getContentOffset().x, std::min(0.0f, visibleWidth - width));
}

TEST_F(GarageTest, ABoothLeavesTheListWithTheScreen)
{
    const int id = addCar("newcar5");
    show(GarageLayer::scene(0));
    // The booth is held by the cache as well as by the list, which is why this pointer can be used
    // across the screen changes below.
    eng::Node* booth = Cache::getInstance()->getGarageBooth(id);
    ASSERT_NE(booth, nullptr);
    ASSERT_NE(booth->getParent(), nullptr);
    host->runScene(eng::Scene::create());
    host->runFrames(2);
    // A node can have one parent at a time, so a booth still attached to the old list could not be
    // added to the next.
    EXPECT_EQ(booth->getParent(), nullptr) << "free for the next screen that shows it";
    // The same label is shown twice, so any fitting of its text must not build up: a size reduced
    // again on each visit would shrink step by step.
    const float fontSize = dynamic_cast<GarageBoothNode*>(booth)->m_pUpgradeLabel->getFontSize();
    show(GarageLayer::scene(0));
    EXPECT_NE(booth->getParent(), nullptr);
    EXPECT_FLOAT_EQ(dynamic_cast<GarageBoothNode*>(booth)->m_pUpgradeLabel->getFontSize(), fontSize);
}

// ---- selling ----

TEST_F(GarageTest, SellingPaysRemovesTheCarAndItsBoothsAndShowsTheList)
{
    const int id = addCar("newcar5");
    // A balance above zero tells adding from overwriting: the result must be 3010, not 3000.
    setCoins(10);
    show(GarageDetailLayer::scene({id}, ""));
    GarageDetailLayer* detail = screen<GarageDetailLayer>();
    ASSERT_NE(detail, nullptr);
    const int price = detail->getSellPrice();
    // The car is at its minimum levels, so no upgrade adds to the price.
    EXPECT_EQ(price, 3000) << "half of 6000 coins";
    ASSERT_TRUE(detail->m_pSellcarNode->isVisible());
    tap(namedButton(detail, "sell"));
    SellCarPopWindow* window = screen<SellCarPopWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->m_pSellPriceLabel->getString(), "3000");

    tap(namedButton(window, "confirm"));
    host->runFrames(2);
    EXPECT_EQ(db()->findCar(id), nullptr);
    // Both kinds of booth must leave the cache with the car, or a list could still show a car that
    // the save no longer has.
    EXPECT_EQ(Cache::getInstance()->getGarageBooth(id), nullptr);
    EXPECT_EQ(Cache::getInstance()->getCarBooth(id), nullptr);
    EXPECT_EQ(coins(), 10 + price);
    GarageLayer* garage = screen<GarageLayer>();
    ASSERT_NE(garage, nullptr);
    ASSERT_EQ(garage->getBooths().size(), 1u);
    EXPECT_EQ(garage->getBooths()[0]->getCarId(), firstCarId());
}

TEST_F(GarageTest, TheOnlyCarCannotBeSold)
{
    show(GarageDetailLayer::scene({firstCarId()}, ""));
    GarageDetailLayer* detail = screen<GarageDetailLayer>();
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(detail->m_pSellcarNode->isVisible());
    // The button is hidden and cannot be tapped, so the handler is called directly to show that it
    // refuses on its own.
    detail->onSellBtnClicked(nullptr);
    host->runFrames(1);
    EXPECT_EQ(count<SellCarPopWindow>(), 0u);

    // Filled in by hand because no sell window opens for this car. The handler must check again
    // that another car remains: the 250 coins are not paid and the car stays.
    SellCarParam param;
    param.source = 1;
    param.carId = firstCarId();
    param.price = 250;
    detail->onSellCarConfirm(param); // a stale confirm
    EXPECT_NE(db()->findCar(firstCarId()), nullptr);
    EXPECT_EQ(coins(), 0);
}

// ---- the pre-race screen ----

class GarageRaceTest : public GarageTest
{
protected:
    void SetUp() override
    {
        GarageTest::SetUp();
        // The cost is read from the catalogue so that the tests hold whatever the map asks for. It
        // must be above zero, since a free race could not show whether energy is taken.
        m_cost = MapInfoLoader::getInstance()->getMapInfoByKey(kMap).energyCost;
        ASSERT_GT(m_cost, 0);
    }
    // As with the coins, the record is changed in place and then saved.
    static void setEnergy(int energy)
    {
        db()->queryEnergy().energy = energy;
        db()->updateEnergy(db()->queryEnergy());
    }
    static int energy() { return db()->queryEnergy().energy; }

    static constexpr const char* kMap = "challenge1";
    int m_cost = 0;
};

TEST_F(GarageRaceTest, PlayTakesTheEnergyOnceAndStartsTheRaceWithTheCars)
{
    // Five more than one race costs, so exactly 5 must be left; a second payment would change
    // that.
    setEnergy(m_cost + 5);
    show(GarageDetailLayer::scene({firstCarId()}, kMap));
    GarageDetailLayer* detail = screen<GarageDetailLayer>();
    ASSERT_NE(detail, nullptr);
    eng::MenuItem* play = namedButton(detail, "play");
    ASSERT_NE(play, nullptr);
    // The tap's frame already replaces the screen: both stay alive for the second press.
    const eng::RefPtr<GarageDetailLayer> keepDetail(detail);
    const eng::RefPtr<eng::MenuItem> keepPlay(play);
    tap(play);
    EXPECT_FALSE(play->isEnabled());
    // Called directly, because the button is disabled by now and a tap would not get through. The
    // handler itself has to ignore the repeat.
    detail->onPlayBtnClicked(play); // a second press before the race shows
    EXPECT_EQ(energy(), 5);
    host->runFrames(3);
    EXPECT_EQ(count<GameNode>(), 1u) << "the race is the running scene";
    EXPECT_EQ(count<GarageDetailLayer>(), 0u);
    EXPECT_EQ(energy(), 5);
}

TEST_F(GarageRaceTest, NoRaceIsStartedOrPaidWhenItCannotBe)
{
    struct Case
    {
        const char* name;
        int energy;
        bool unsavedCar;
    };
    // Zero energy is below any cost above zero. In the second case car 9999 is not in the save, so
    // the race fails for another reason and the 50 energy must stay untouched: the payment may not
    // come before the race exists.
    const Case cases[] = {{"too little energy", 0, false}, {"the race cannot be made", 50, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        setEnergy(c.energy);
        show(GarageDetailLayer::scene({c.unsavedCar ? 9999 : firstCarId()}, kMap));
        GarageDetailLayer* detail = screen<GarageDetailLayer>();
        ASSERT_NE(detail, nullptr);
        eng::MenuItem* play = namedButton(detail, "play");
        tap(play);
        host->runFrames(2);
        EXPECT_EQ(energy(), c.energy);
        EXPECT_EQ(count<GameNode>(), 0u);
        EXPECT_EQ(screen<GarageDetailLayer>(), detail) << "the player stays";
        // The first press disables the button, so a failed start has to enable it again or the
        // player could not retry.
        EXPECT_TRUE(play->isEnabled());
    }
}

TEST_F(GarageRaceTest, BrowsingTheChosenCarsAndTheUpgradeTips)
{
    const int second = addCar("newcar5");
    show(GarageDetailLayer::scene({firstCarId(), second}, kMap));
    GarageDetailLayer* detail = screen<GarageDetailLayer>();
    ASSERT_NE(detail, nullptr);
    // Index 0 of two cars: there is nothing before it, so just the next arrow shows. After one
    // step to index 1 it is the other way round.
    EXPECT_FALSE(detail->m_pPreviousBtn->isVisible());
    EXPECT_TRUE(detail->m_pNextBtn->isVisible());
    EXPECT_FALSE(detail->m_rows[kEngine].m_pTip->isVisible()) << "one map unlocked";
    tap(detail->m_pNextBtn.get());
    EXPECT_EQ(detail->getCurrentCarId(), second);
    EXPECT_TRUE(detail->m_pPreviousBtn->isVisible());
    EXPECT_FALSE(detail->m_pNextBtn->isVisible());
    // The hidden arrow cannot be tapped, so the handler is called to show that the index does not
    // run past the last car.
    detail->onNextBtnClicked(nullptr); // at the end: nothing
    EXPECT_EQ(detail->getCurrentCarId(), second);

    // A second map in the save is what turns the tips on; the screen is made anew below to read
    // it.
    MapInfo_DB map;
    map.key = "challenge2";
    db()->updateMap(map);
    show(GarageDetailLayer::scene({firstCarId()}, kMap));
    EXPECT_TRUE(screen<GarageDetailLayer>()->m_rows[kEngine].m_pTip->isVisible()) << "two maps unlocked";
}

// The map key given to the scene decides the way back: empty leads to the garage list, a map to
// the car choice. The button and the back key must agree.
TEST_F(GarageRaceTest, BackLeadsWhereTheScreenCameFrom)
{
    struct Case
    {
        const char* name;
        std::string mapKey;
        bool backKey;
    };
    const Case cases[] = {{"garage, button", "", false},
                          {"garage, key", "", true},
                          {"pre-race, button", kMap, false},
                          {"pre-race, key", kMap, true}};
    // The car choice's bare layout, so it opens whatever the staged one holds.
    testsupport::TempDir dir;
    testsupport::writeFile(
        dir / ChooseCarLayer::kSceneFile,
        R"({"format": "scene", "version": 1, "root": {"type": "layer", "class": "ChooseCarLayer"}})");
    // The temporary folder comes first, so its scene file is found before the staged one, while
    // everything else still comes from the staged content. Declared after the folder, the paths
    // are undone before it is removed.
    testsupport::ScopedSearchPaths paths({dir.string(), SB_TEST_RESOURCES});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        show(GarageDetailLayer::scene({firstCarId()}, c.mapKey));
        GarageDetailLayer* detail = screen<GarageDetailLayer>();
        ASSERT_NE(detail, nullptr);
        if (c.backKey)
        {
            detail->keyBackClicked();
        }
        else
        {
            tap(namedButton(detail, "back"));
        }
        host->runFrames(2);
        if (c.mapKey.empty())
        {
            EXPECT_NE(screen<GarageLayer>(), nullptr);
        }
        else
        {
            EXPECT_NE(screen<ChooseCarLayer>(), nullptr);
        }
        EXPECT_EQ(count<GarageDetailLayer>(), 0u);
    }
}

// ---- layout: every text fits, in English and Japanese, at the narrowest and widest screens ----

/// Where a label is drawn, in world points.
eng::Rect drawnRect(const eng::Node* node)
{
    const eng::Size size = node->getContentSize();
    const eng::Vec2 a = node->convertToWorldSpace(eng::Vec2());
    const eng::Vec2 b = node->convertToWorldSpace(eng::Vec2(size.width, size.height));
    // A mirrored node swaps its corners, so the smaller coordinate and the absolute difference are
    // taken: corners (300, 100) and (200, 140) give a rectangle at (200, 100) of 100 by 40.
    return eng::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

// isVisible() tells about one node's own flag, so a label under a hidden parent still reports
// true. The way up to the root settles it.
bool shown(const eng::Node* node)
{
    for (const eng::Node* up = node; up; up = up->getParent())
    {
        if (!up->isVisible())
        {
            return false;
        }
    }
    return true;
}

// Looks at the node itself and then at its parents up to the root.
bool insideScrollView(const eng::Node* node)
{
    for (const eng::Node* up = node; up; up = up->getParent())
    {
        if (dynamic_cast<const ScrollView*>(up))
        {
            return true;
        }
    }
    return false;
}

// The parameter is a pair: the screen width, then the language.
class GarageLayoutTest : public GarageTest, public ::testing::WithParamInterface<std::tuple<int, int>>
{
protected:
    // The parameter is set before the fixture is built, so it can already be passed to the base
    // class and size the host.
    GarageLayoutTest() : GarageTest(static_cast<float>(std::get<0>(GetParam()))) {}

    void SetUp() override
    {
        // With SB_SCREENSHOT_DIR set, the screens are also drawn offscreen and saved there.
        if (const char* dir = std::getenv("SB_SCREENSHOT_DIR"))
        {
            m_shotDir = dir;
            const eng::Size size = eng::Director::getInstance()->getVisibleSize();
            // If no window can be opened, m_renderer stays null and the checks run without
            // pictures.
            if (m_window.open(static_cast<int>(size.width), static_cast<int>(size.height), true))
            {
                auto renderer = eng::GLES2Renderer::create();
                // The plain pointer is taken before the ownership moves to the director;
                // afterwards `renderer` is empty.
                m_renderer = renderer.get();
                // Pixels are read after runFrames() has returned, so the last frame has to be kept
                // until then.
                m_renderer->setKeepLastFrame(true);
                eng::Director::getInstance()->setRenderer(std::move(renderer));
            }
        }
        GarageTest::SetUp();
        LocalLoader* texts = LocalLoader::getInstance();
        // The language belongs to a shared loader, so the old value is noted before it changes and
        // TearDown puts it back for other tests.
        m_savedLanguage = texts->getCurrentLanguage();
        texts->init();
        texts->setCurrentLanguage(std::get<1>(GetParam()));
        Cache::getInstance()->init(); // the booths in the language shown
    }
    void TearDown() override
    {
        GarageTest::TearDown();
        LocalLoader::getInstance()->setCurrentLanguage(m_savedLanguage);
    }

    /// No two texts of `root` overlap and each lies inside the screen; saves a picture of
    /// the screen as `name` when pictures are asked for.
    void checkTexts(eng::Node* root, const std::string& name)
    {
        SCOPED_TRACE(name);
        ASSERT_NE(root, nullptr);
        // Gives movements of a newly shown screen time to end, so that positions are measured at
        // rest.
        host->runFrames(30);
        const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
        const eng::Rect screenRect(0, 0, visible.width, visible.height);
        std::vector<std::pair<eng::Label*, eng::Rect>> labels;
        root->walk(
            [&](eng::Node* node)
            {
                auto* label = dynamic_cast<eng::Label*>(node);
                // Empty and hidden labels draw nothing, so they can neither overlap nor leave the
                // screen.
                if (!label || label->getString().empty() || !shown(label))
                {
                    return;
                }
                // A list clips what scrolls out of its view: only what shows whole is checked.
                const eng::Rect rect = drawnRect(label);
                const bool whole = screenRect.containsPoint(eng::Vec2(rect.getMinX(), rect.getMinY())) &&
                                   screenRect.containsPoint(eng::Vec2(rect.getMaxX(), rect.getMaxY()));
                // Outside a list, a label that is partly off the screen is kept, so that the check
                // below reports it.
                if (insideScrollView(label) && !whole)
                {
                    return;
                }
                labels.emplace_back(label, rect);
            });
        // One point of tolerance for rounding and touching edges. A text ending at 101 beside one
        // starting at 100 counts as apart; ending at 102 it overlaps.
        constexpr float kSlack = 1.0f;
        for (size_t i = 0; i < labels.size(); ++i)
        {
            const eng::Rect& r = labels[i].second;
            EXPECT_TRUE(r.getMinX() >= -kSlack && r.getMaxX() <= screenRect.size.width + kSlack &&
                        r.getMinY() >= -kSlack && r.getMaxY() <= screenRect.size.height + kSlack)
                << "\"" << labels[i].first->getString() << "\" leaves the screen";
            // Starting at i + 1 compares a pair once and a label not with itself.
            for (size_t j = i + 1; j < labels.size(); ++j)
            {
                const eng::Rect& q = labels[j].second;
                // Two rectangles are apart as soon as one ends before the other begins on either
                // axis, so a single true term is enough.
                const bool apart = r.getMaxX() <= q.getMinX() + kSlack ||
                                   q.getMaxX() <= r.getMinX() + kSlack ||
                                   r.getMaxY() <= q.getMinY() + kSlack || q.getMaxY() <= r.getMinY() + kSlack;
                EXPECT_TRUE(apart) << "\"" << labels[i].first->getString() << "\" overlaps \""
                                   << labels[j].first->getString() << "\"";
            }
        }
        if (m_renderer)
        {
            std::vector<uint8_t> pixels;
            int w = 0;
            int h = 0;
            if (m_renderer->readPixels(pixels, w, h))
            {
                const std::string lang = std::get<1>(GetParam()) == LocalLoader::kJapanese ? "ja" : "en";
                // The name carries language and width so that the four runs do not overwrite one
                // another, as in "garage_list_ja_960.png".
                eng::savePng(m_shotDir + "/" + name + "_" + lang + "_" +
                                 std::to_string(std::get<0>(GetParam())) + ".png",
                             pixels, w, h);
            }
        }
    }

    SdlWindow m_window;
    eng::GLES2Renderer* m_renderer = nullptr; // owned by the director
    std::string m_shotDir;
    int m_savedLanguage = LocalLoader::kEnglish;
};

TEST_P(GarageLayoutTest, EveryScreenAndWindowFitsItsTexts)
{
    // Large amounts make the coin and gem texts long, which is the harder case for the layout.
    setCoins(123456);
    db()->getUserInfo().gem = 789;
    db()->updateUser(db()->getUserInfo());
    const int pickup = firstCarId();
    const int hopper = addCar("newcar5", {{CarProperty::Engine, 3}});
    // Many steps on two properties give this car high level numbers and long bars on its screen.
    const int titan = addCar("newcar15", {{CarProperty::Tire, 10}, {CarProperty::Power, 18}});
    addCar("newcar13");
    addCar("newcar8");

    show(GarageLayer::scene(0));
    checkTexts(screen<GarageLayer>(), "garage_list");

    show(GarageDetailLayer::scene({titan}, ""));
    checkTexts(screen<GarageDetailLayer>(), "garage_car");

    // With a second map unlocked the upgrade tips are visible, so their texts are part of the
    // pre-race check.
    MapInfo_DB map;
    map.key = "challenge2";
    db()->updateMap(map);
    // Two cars and a map key bring up the next arrow and the play button as well.
    show(GarageDetailLayer::scene({hopper, pickup}, "challenge1"));
    GarageDetailLayer* detail = screen<GarageDetailLayer>();
    checkTexts(detail, "prerace");

    tap(buttonIn(detail->m_rows[kEngine].m_pBtnContainer.get()));
    checkTexts(screen<UpgradePopWindow>(), "upgrade_window");
    // Closed before the sell button is tapped, so that the window does not lie over it.
    screen<UpgradePopWindow>()->close();

    tap(namedButton(detail, "sell"));
    // Just the labels below the window are compared; the screen it covers is not counted as
    // overlapping.
    checkTexts(screen<SellCarPopWindow>(), "sell_window");
}

// Two widths times two languages make four runs of the test.
INSTANTIATE_TEST_SUITE_P(Screens, GarageLayoutTest,
                         ::testing::Combine(::testing::Values(960, 1136),
                                            ::testing::Values(LocalLoader::kEnglish,
                                                              LocalLoader::kJapanese)));

} // namespace
