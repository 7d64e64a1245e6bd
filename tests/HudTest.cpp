/*
 * Drives the race's on-screen display, its pause window, the countdown and two road pieces without
 * a real race. A fake race supplies state and flags and records what the screens call back.
 * Fixtures build on each other: a scene with a touch-counting button, then the catalogues and a
 * save, then a HUD with known button positions. Tests push readings, taps or keys in, run a frame,
 * and compare labels, sprites, the race's fields and the sound history. Sound engine, loaders and
 * save are singletons shared between tests, so histories are cleared before counting and the save
 * is closed at the end.
 */
#include "scene/CountDownNode.h"
#include "scene/PlayPauseLayer.h"
#include "scene/PlayUILayer.h"
#include "scene/RacePieces.h"

#include "app/SoundPaths.h"
#include "audio/AudioEngine.h"
#include "core/Director.h"
#include "core/KeypadDispatcher.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "node/Label.h"
#include "node/Menu.h"
#include "node/MenuItem.h"
#include "node/ProgressTimer.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "render/TextureCache.h"
#include "save/DBHandler.h"
#include "testing/TestHost.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace eng;

namespace
{

/// The race as the HUD sees it: state and flags it can read back, and a log of the calls.
class FakeRace : public PlayRace
{
public:
    // Starts as running with both flags off, because the pause button and the back key open the
    // window only in that condition. Tests that need a refusal change these fields first.
    int state = kRaceRunning;
    bool countingDown = false;
    bool guideShowing = false;
    // Names a map that the catalogue lists as endless, so a pause result has a real map to look up
    // unless a test picks another key.
    std::string mapKey = "endless1";
    std::vector<int> carIds{1};
    float distance = 0.0f;
    int coins = 0;
    int exp = 0;
    int paidEnergy = 0;
    // Counted rather than flagged, so a test can tell one call from two: leaving the race has to
    // stop the motor and save progress exactly once.
    int motorStops = 0;
    int progressSaves = 0;
    // Keeps the results in call order. Tests use the size to prove that none or just one was
    // shown, and the index to match a result to the call that made it.
    std::vector<PauseResult> results;

    int getRaceState() const override { return state; }
    void setRaceState(int value) override { state = value; }
    void setCountingDown(bool value) override { countingDown = value; }
    bool isCountingDown() const override { return countingDown; }
    bool isGuideShowing() const override { return guideShowing; }
    std::string getMapKey() const override { return mapKey; }
    std::vector<int> getCarIds() const override { return carIds; }
    void stopMotorSound() override { ++motorStops; }
    float getRacingDistance() const override { return distance; }
    int getRaceCoins() const override { return coins; }
    int getRaceExp() const override { return exp; }
    int getPaidEnergy() const override { return paidEnergy; }
    void saveRaceProgress() override { ++progressSaves; }
    void showPauseResult(const PauseResult& result) override { results.push_back(result); }
};

/// A running scene over the staged game content, with a button under everything that
/// counts the touches that reach it.
class HudFixture : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the host exists before the
    // search paths are set and outlives them.
    TestHost host;
    testsupport::ScopedSearchPaths searchPaths{{SB_TEST_RESOURCES}};
    // Screens receive this object's address. A test steers them by changing fields, and may assign
    // a fresh FakeRace over it without breaking the pointer they hold.
    FakeRace race;
    int screenPresses = 0;

    void SetUp() override
    {
        // Keeps the tests quiet. Requested sounds still land in the play history, which is what
        // playedEffects reads.
        AudioEngine::setForceSilent(true);
        host.runScene(Scene::create());
        MenuItem* button = MenuItem::create([this](Ref*) { ++screenPresses; });
        // A zero anchor here and a zero position on the menu put the button's lower left corner at
        // the origin, so its 1136 by 640 box covers the screen from there.
        button->setAnchorPoint(Vec2());
        button->setContentSize(Size(1136.0f, 640.0f));
        Menu* menu = Menu::create({button});
        menu->setPosition(Vec2());
        host.getRunningScene()->addChild(menu);
        host.runFrames(1);
        // Comes last, so that a test's sound list begins empty whatever the scene set-up played.
        AudioEngine::getInstance()->clearPlayHistory();
    }

    // Order 10 puts the node above the touch-counting button, which was added with the default
    // order. The frame that follows lets the node enter the scene before it is inspected or
    // tapped. A failed assertion leaves only this helper, so addHud still returns its pointer to
    // the test.
    void add(Node* node)
    {
        ASSERT_NE(node, nullptr);
        host.getRunningScene()->addChild(node, 10);
        host.runFrames(1);
    }

    // By default the HUD is an endless one without cars, which needs neither the save nor the
    // catalogues. One frame has already run when it is returned.
    PlayUILayer* addHud(const std::vector<int>& carIds = {}, bool endless = true)
    {
        PlayUILayer* hud = PlayUILayer::node(&race, carIds, endless);
        add(hud);
        return hud;
    }

    // Leaves music out and keeps the order of play, so an exact comparison also catches a sound
    // played twice, too early or not at all.
    std::vector<std::string> playedEffects() const
    {
        std::vector<std::string> paths;
        for (const AudioEngine::PlayRecord& record : AudioEngine::getInstance()->getPlayHistory())
        {
            if (!record.music)
            {
                paths.push_back(record.path);
            }
        }
        return paths;
    }

    /// Whether the sprite shows the picture at `path`: its texture and its place there (a
    /// picture on a sheet shares the texture with others).
    static bool shows(const Sprite* sprite, const char* path)
    {
        Texture2D* texture = nullptr;
        Rect rect;
        // The order of the terms matters: a null sprite stops the test before it is used, and
        // getPicture has to fill texture and rect before they are compared. A picture that cannot
        // be found counts as not shown.
        return sprite && Director::getInstance()->getTextureCache()->getPicture(path, texture, rect) &&
               sprite->getTexture() == texture && sprite->getRectInTexture() == rect;
    }
};

// ---- HUD ----

using HudTest = HudFixture;

TEST_F(HudTest, StartsWithAFullLeftFillingFuelBarAndTheTimeAtZero)
{
    PlayUILayer* hud = addHud();
    ASSERT_NE(hud, nullptr);
    ProgressTimer* bar = hud->getGasProgress();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getParent(), hud->m_pGasProgressContainer.get());
    EXPECT_EQ(bar->getType(), ProgressTimer::Type::Bar);
    // The midpoint holds the left edge in place and the change rate lets only the width vary, so
    // the bar empties from right to left.
    EXPECT_EQ(bar->getMidpoint(), Vec2(0.0f, 0.5f));
    EXPECT_EQ(bar->getBarChangeRate(), Vec2(1.0f, 0.0f));
    EXPECT_TRUE(shows(bar->getSprite(), PlayUILayer::kGasBarPicture));
    EXPECT_FLOAT_EQ(bar->getPercentage(), 100.0f);
    EXPECT_FALSE(hud->m_pGasWarmNode->isVisible());
    // There are no tenths yet. They appear with the first setGamePlayTime, which writes even zero
    // as 00:00.0.
    EXPECT_EQ(hud->m_pTimeLabel->getString(), "00:00");
}

TEST_F(HudTest, FuelTintsFromGreenOverYellowToRedAndWarnsAtFifteenPercent)
{
    PlayUILayer* hud = addHud();
    struct Case
    {
        float percent;
        Color3B tint;
        bool warning;
    };
    // From full to half, green stays 255 and red rises; below half, red stays 255 and green falls.
    // Fractions are cut off: 75 percent gives red 255 * 25 / 50 = 127.5, so 127, and 16 percent
    // gives green 255 * 16 / 50 = 81.6, so 81. The rows for 16 and 15 pin the warning's limit,
    // with 15 itself included.
    const Case cases[] = {
        {100.0f, {0, 255, 0}, false}, {75.0f, {127, 255, 0}, false}, {50.0f, {255, 255, 0}, false},
        {25.0f, {255, 127, 0}, false}, {16.0f, {255, 81, 0}, false}, {15.0f, {255, 76, 0}, true},
        {0.0f, {255, 0, 0}, true},
    };
    for (const Case& c : cases)
    {
        hud->setGasPercentage(c.percent);
        EXPECT_FLOAT_EQ(hud->getGasProgress()->getPercentage(), c.percent) << c.percent;
        EXPECT_EQ(hud->getGasProgress()->getSprite()->getColor(), c.tint) << c.percent;
        EXPECT_EQ(hud->m_pGasWarmNode->isVisible(), c.warning) << c.percent;
    }
    // An overdrawn tank stays red instead of wrapping round to another colour.
    hud->setGasPercentage(-5.0f);
    // Without a limit the green part would come to about -25, which a byte would hold as 231, and
    // the empty bar would look almost yellow.
    EXPECT_EQ(hud->getGasProgress()->getSprite()->getColor(), (Color3B{255, 0, 0}));
    EXPECT_TRUE(hud->m_pGasWarmNode->isVisible());
}

TEST_F(HudTest, PedalsShowThePressedPictureOnlyWhileHeld)
{
    PlayUILayer* hud = addHud();
    // The pedals show (pressed: true) or not the pressed picture, and the released one else.
    const auto expectPedals = [&](bool accelerator, bool brake)
    {
        // Both pedals are checked after each step, so a press that also changes the other pedal's
        // picture is caught.
        for (const auto& [sprite, held] : {std::pair{hud->m_pAccelerator.get(), accelerator},
                                           std::pair{hud->m_pBrake.get(), brake}})
        {
            // Both pictures are tested, since a sprite showing some third picture would pass a
            // check for the absence of just one of them.
            EXPECT_EQ(shows(sprite, PlayUILayer::kPedalPressed), held);
            EXPECT_EQ(shows(sprite, PlayUILayer::kPedalReleased), !held);
        }
    };
    expectPedals(false, false);
    hud->acceleratorPressed();
    expectPedals(true, false);
    hud->brakePressed();
    expectPedals(true, true);
    hud->acceleratorReleased();
    expectPedals(false, true);
    hud->brakeReleased();
    expectPedals(false, false);
}

TEST_F(HudTest, WritesTimeDistancesAndCoins)
{
    PlayUILayer* hud = addHud();
    struct Case
    {
        float seconds;
        const char* text;
    };
    // Minutes are not folded into hours: 3725.25 seconds is 62 minutes and 5.25 seconds. That rest
    // lies exactly between two tenths and goes to the even one, giving 62:05.2.
    const Case times[] = {{0.0f, "00:00.0"}, {9.94f, "00:09.9"}, {65.5f, "01:05.5"}, {600.0f, "10:00.0"},
                          {3725.25f, "62:05.2"}};
    for (const Case& c : times)
    {
        hud->setGamePlayTime(c.seconds);
        EXPECT_EQ(hud->m_pTimeLabel->getString(), c.text) << c.seconds;
    }
    hud->setCurCarDistanceMeter(245);
    hud->setBestDistance(1200);
    hud->setCoinCount(37);
    EXPECT_EQ(hud->m_pDistanceLabel->getString(), "245m");
    EXPECT_EQ(hud->m_pBestLabel->getString(), "1200m");
    EXPECT_EQ(hud->m_pCoinLabel->getString(), "37");

    hud->setGhostFlagVisible(true);
    EXPECT_TRUE(hud->m_pGhostFlag->isVisible());
    hud->setGhostFlagVisible(false);
    EXPECT_FALSE(hud->m_pGhostFlag->isVisible());
    hud->showGuide(true);
    EXPECT_TRUE(hud->m_pGuideNode->isVisible());
    hud->showGuide(false);
    EXPECT_FALSE(hud->m_pGuideNode->isVisible());
}

TEST_F(HudTest, TheClockShowsWhatPrintfWouldAndLaysOutOnlyWhenThatChanges)
{
    PlayUILayer* hud = addHud();
    Label* label = hud->m_pTimeLabel.get();
    // Works out the expected text independently of the HUD. Minutes are cut towards zero and the
    // rest keeps its sign, so -65.3 becomes minute -1 with a rest of -5.3 and prints as -1:-5.3.
    const auto printed = [](float seconds) {
        int minutes = static_cast<int>(seconds) / 60;
        double rest = static_cast<double>(seconds - 60.0f * minutes);
        if (rest >= 59.95) // printf would show "60.0": the next minute instead
        {
            ++minutes;
            rest = 0.0;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%04.1f", minutes, rest);
        return std::string(text);
    };
    // These texts are written out by hand, so the carry into the next minute is checked without
    // leaning on the printed helper: 59.96 would round to 60.0 and must read 01:00.0, while 59.94
    // stays at 00:59.9.
    for (const auto& [seconds, text] : {std::pair{59.96f, "01:00.0"}, std::pair{119.99f, "02:00.0"},
                                        std::pair{59.94f, "00:59.9"}, std::pair{60.0f, "01:00.0"}})
    {
        hud->setGamePlayTime(seconds);
        EXPECT_EQ(label->getString(), text) << "at " << seconds;
    }
    // Two minutes of frames, then readings on and right beside the rounding points (where
    // printf rounds a tie to even), a reading that goes back, and ones that are no number.
    std::vector<float> readings;
    // Gives 7201 readings, sixty to the second. About six neighbouring frames share one tenth, so
    // most readings must leave the label's text as it was.
    for (int frame = 0; frame <= 120 * 60; ++frame)
    {
        readings.push_back(static_cast<float>(frame) / 60.0f);
    }
    for (float tie : {0.25f, 0.75f, 5.25f, 59.95f, 59.97f, 119.99f, 3725.25f})
    {
        // Takes the nearest float below the point, the point, the nearest float above, and the
        // point again. Last comes a step back by the smallest possible amount, which a clock that
        // only expects rising time would get wrong.
        readings.insert(readings.end(), {std::nextafter(tie, 0.0f), tie, std::nextafter(tie, 1e9f), tie});
    }
    readings.insert(readings.end(), {-0.04f, 0.04f, -0.0f, 0.0f, -5.3f, -59.97f, -65.3f, -600.25f, 5999.95f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(), 1.0f});
    // Begins with the text left by the loop above, 01:00.0, so the first reading of zero rightly
    // counts as a change.
    std::string shown = label->getString();
    size_t changes = 0;
    // Measuring settles a layout still pending from the last text. Without this it would be
    // counted among those of the readings below.
    label->getContentSize();
    const size_t layoutsBefore = label->getLayoutCount();
    for (float seconds : readings)
    {
        hud->setGamePlayTime(seconds);
        // Measured every frame, as a drawn frame would: only a changed text is laid out.
        label->getContentSize();
        const std::string expected = printed(seconds);
        EXPECT_EQ(label->getString(), expected) << "at " << seconds;
        // Counts changes of the text, not of the reading: 0.30 and 0.32 seconds both print as
        // 00:00.3 and add nothing.
        changes += expected != shown ? 1 : 0;
        shown = expected;
    }
    // Equality works both ways: a higher count means needless layouts, a lower one means that a
    // changed text was not measured afresh.
    EXPECT_EQ(label->getLayoutCount() - layoutsBefore, changes);
}

TEST_F(HudTest, UnchangedReadingsLeaveTheLabelsAndTheGaugeAlone)
{
    PlayUILayer* hud = addHud();
    hud->setCurCarDistanceMeter(12);
    hud->setBestDistance(300);
    hud->setCoinCount(5);
    hud->setGasPercentage(40.0f);
    const std::vector<Label*> labels = {hud->m_pDistanceLabel.get(), hud->m_pBestLabel.get(),
                                        hud->m_pCoinLabel.get()};
    std::vector<size_t> layouts;
    for (Label* label : labels)
    {
        // The labels are measured before their counts are noted, so the layouts for 12, 300 and 5
        // are already behind them and any further one comes from the repeated readings.
        label->getContentSize();
        layouts.push_back(label->getLayoutCount());
    }
    // Someone else tints the bar: a repeated reading does not paint over it...
    hud->getGasProgress()->getSprite()->setColor(Color3B{1, 2, 3});
    for (int frame = 0; frame < 10; ++frame)
    {
        hud->setCurCarDistanceMeter(12);
        hud->setBestDistance(300);
        hud->setCoinCount(5);
        hud->setGasPercentage(40.0f);
    }
    for (size_t i = 0; i < labels.size(); ++i)
    {
        labels[i]->getContentSize();
        EXPECT_EQ(labels[i]->getLayoutCount(), layouts[i]) << labels[i]->getString();
    }
    // The HUD's own tints have a full red or green part and no blue, so this colour can only
    // survive if the bar was left unpainted.
    EXPECT_EQ(hud->getGasProgress()->getSprite()->getColor(), (Color3B{1, 2, 3}));
    // ...and a new one does, and the new numbers show.
    hud->setGasPercentage(39.0f);
    // Below half, green is 255 * 39 / 50 = 198.9, cut to 198, with red full.
    EXPECT_EQ(hud->getGasProgress()->getSprite()->getColor(), (Color3B{255, 198, 0}));
    hud->setCurCarDistanceMeter(13);
    hud->setBestDistance(301);
    hud->setCoinCount(6);
    EXPECT_EQ(hud->m_pDistanceLabel->getString(), "13m");
    EXPECT_EQ(hud->m_pBestLabel->getString(), "301m");
    EXPECT_EQ(hud->m_pCoinLabel->getString(), "6");
}

TEST_F(HudTest, CarRowCentresTheIconsAndMarksTheActiveOne)
{
    struct Case
    {
        std::vector<int> carIds;
        std::vector<float> xs;
    };
    // Icons stand 80 apart around the row's middle: icon i of n sits at (i - (n - 1) / 2) * 80.
    // Two cars therefore give -40 and 40, and three give -80, 0 and 80.
    const Case cases[] = {{{1}, {0.0f}}, {{1, 2}, {-40.0f, 40.0f}}, {{1, 2, 3}, {-80.0f, 0.0f, 80.0f}}};
    for (const Case& c : cases)
    {
        PlayUILayer* hud = addHud(c.carIds, false);
        EXPECT_TRUE(hud->m_pChallengeIndicator->isVisible());
        EXPECT_FALSE(hud->m_pEndlessIndicator->isVisible());
        Node* row = hud->getCarIconRow();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->getParent(), hud);
        // 568 is half of the 1136 wide screen, so positions around zero inside the row come out
        // centred on the screen.
        EXPECT_EQ(row->getPosition(), Vec2(568.0f, 10.0f));
        ASSERT_EQ(row->getChildrenCount(), c.xs.size());
        for (size_t i = 0; i < c.xs.size(); ++i)
        {
            Node* icon = row->getChildren()[i];
            EXPECT_EQ(icon->getPosition(), Vec2(c.xs[i], 40.0f)) << c.xs.size() << " cars, icon " << i;
            auto* active = dynamic_cast<Sprite*>(icon->getChildByTag(PlayUILayer::kActiveFrameTag));
            auto* inactive = dynamic_cast<Sprite*>(icon->getChildByTag(PlayUILayer::kInactiveFrameTag));
            ASSERT_TRUE(active && inactive);
            EXPECT_TRUE(shows(active, PlayUILayer::kIconFrameActive));
            EXPECT_TRUE(shows(inactive, PlayUILayer::kIconFrameInactive));
            // The first car is the active one until setCarActiveIndex says otherwise. Each icon
            // carries both frames, and exactly one of them may be visible.
            EXPECT_EQ(active->isVisible(), i == 0) << i;
            EXPECT_EQ(inactive->isVisible(), i != 0) << i;
        }
        // Takes this HUD away before the next case adds its own, so that they do not pile up in
        // the one scene.
        hud->removeFromParent();
    }

    PlayUILayer* hud = addHud({1, 2, 3}, false);
    hud->setCarActiveIndex(2);
    // The old active icon is checked along with the new one, since marking the third car must also
    // clear the mark on the first.
    for (int i = 0; i < 3; ++i)
    {
        Node* icon = hud->getCarIconRow()->getChildren()[static_cast<size_t>(i)];
        EXPECT_EQ(icon->getChildByTag(PlayUILayer::kActiveFrameTag)->isVisible(), i == 2) << i;
        EXPECT_EQ(icon->getChildByTag(PlayUILayer::kInactiveFrameTag)->isVisible(), i != 2) << i;
    }
}

TEST_F(HudTest, MarkersMoveAlongTheRoadWithTheDistanceOverItsLength)
{
    PlayUILayer* hud = addHud({}, false);
    ASSERT_TRUE(hud->m_pFlag && hud->m_pGhostFlag && hud->m_pRoadEnd);
    // Start and end are read from the placed nodes, so the expected positions follow the layout
    // instead of repeating its numbers.
    const Vec2 start = hud->m_pFlag->getPosition();
    const float end = hud->m_pRoadEnd->getPositionX();
    ASSERT_LT(start.x, end);
    EXPECT_EQ(hud->m_pGhostFlag->getPosition(), start) << "both markers start at the start";

    // No length yet: nothing to measure by, the markers stay put.
    hud->setFlagDistance(300.0f);
    EXPECT_EQ(hud->m_pFlag->getPosition(), start);

    hud->setRoadLength(600.0f);
    EXPECT_TRUE(hud->m_pChallengeIndicator->isVisible());
    // The ghost is placed at half the player's distance, so the two markers part.
    struct Case
    {
        float metres;
        float share;
        float ghostShare;
    };
    // The share is the distance over the length of 600, held between 0 and 1. At 750 metres the
    // player's marker stops at the end while the ghost, at 375, stands at 0.625. Only at 1400 does
    // the ghost, at 700, reach the end too, and -20 keeps both at the start.
    const Case cases[] = {{0.0f, 0.0f, 0.0f},   {150.0f, 0.25f, 0.125f}, {300.0f, 0.5f, 0.25f},
                          {600.0f, 1.0f, 0.5f}, {750.0f, 1.0f, 0.625f},  {1400.0f, 1.0f, 1.0f},
                          {-20.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        hud->setFlagDistance(c.metres);
        hud->setGhostFlagDistance(c.metres / 2.0f);
        EXPECT_FLOAT_EQ(hud->m_pFlag->getPositionX(), start.x + c.share * (end - start.x)) << c.metres;
        EXPECT_FLOAT_EQ(hud->m_pFlag->getPositionY(), start.y) << c.metres;
        EXPECT_FLOAT_EQ(hud->m_pGhostFlag->getPositionX(), start.x + c.ghostShare * (end - start.x))
            << c.metres;
    }
    EXPECT_FALSE(hud->m_pGhostFlag->isVisible()) << "placing the ghost's marker does not show it";
}

TEST_F(HudTest, TheRoadBarShowsOnlyWithALengthAndNeverOnEndlessMaps)
{
    struct Case
    {
        bool endless;
        float length;
        bool shown;
    };
    for (const Case& c : {Case{false, 600.0f, true}, Case{false, 0.0f, false}, Case{false, -35.0f, false},
                          Case{true, 600.0f, false}})
    {
        PlayUILayer* hud = addHud({1}, c.endless);
        hud->setRoadLength(c.length);
        EXPECT_EQ(hud->m_pChallengeIndicator->isVisible(), c.shown) << c.endless << " " << c.length;
        // The endless indicator follows the map's kind alone; the road length has no say in it.
        EXPECT_EQ(hud->m_pEndlessIndicator->isVisible(), c.endless) << c.endless << " " << c.length;
        hud->removeFromParent();
    }
}

TEST_F(HudTest, EndlessMapsHaveNoCarRow)
{
    PlayUILayer* hud = addHud({1, 2}, true);
    // The row is missing, not empty, even though two cars were given. Code that uses getCarIconRow
    // has to expect null on endless maps.
    EXPECT_EQ(hud->getCarIconRow(), nullptr);
    EXPECT_TRUE(hud->m_pEndlessIndicator->isVisible());
    EXPECT_FALSE(hud->m_pChallengeIndicator->isVisible());
}

/// A node's box on the screen (the HUD neither turns nor skews its pieces).
Rect screenBox(const Node* node)
{
    // Converting both corners carries the scale of the node and its parents into the box. With a
    // turned node the two corners would no longer span an upright box.
    const Vec2 low = node->convertToWorldSpace(Vec2());
    const Vec2 high = node->convertToWorldSpace(node->getContentSize().toVec2());
    return Rect(low, Size(high.x - low.x, high.y - low.y));
}

TEST_F(HudTest, TheEndlessDistanceCaptionLabelsTheDistanceClearOfTheTime)
{
    PlayUILayer* hud = addHud({}, true);
    hud->setGamePlayTime(3599.9f); // the widest time the clock shows before its hour
    // Five digits make a wide distance label, so the overlap checks below run against a crowded
    // layout.
    hud->setCurCarDistanceMeter(99999);
    // The caption is fetched as the first child, which is only right while the indicator has no
    // other.
    ASSERT_EQ(hud->m_pEndlessIndicator->getChildren().size(), 1u);
    const Rect caption = screenBox(hud->m_pEndlessIndicator->getChildren().front());
    const Node* distancePlate = hud->getChildByName("distancePlate");
    const Node* timePlate = hud->getChildByName("timePlate");
    ASSERT_NE(distancePlate, nullptr);
    ASSERT_NE(timePlate, nullptr);
    const Rect distance = screenBox(distancePlate);
    // A caption without width could pass the position and overlap checks without showing anything,
    // so that is ruled out first.
    ASSERT_GT(caption.size.width, 0.0f);
    // On the distance plate's row, just left of it, and touching neither plate nor the time.
    EXPECT_GT(caption.getMidY(), distance.getMinY());
    EXPECT_LT(caption.getMidY(), distance.getMaxY());
    EXPECT_LE(caption.getMaxX(), distance.getMinX());
    // The casts give the list a single element type, as the labels and the plate have different
    // pointer types. The distance plate is absent because the comparison above already keeps the
    // caption to its left.
    for (const Node* other : {timePlate, static_cast<const Node*>(hud->m_pTimeLabel.get()),
                              static_cast<const Node*>(hud->m_pDistanceLabel.get())})
    {
        EXPECT_FALSE(caption.intersectsRect(screenBox(other))) << other->getName();
    }
}

/// A save with the starter car, and the car catalogue, for the icons' pictures.
class HudSaveTest : public HudFixture
{
protected:
    // The base set-up runs first because it prepares the scene. If one of the loads fails, the
    // fatal assertion keeps the test body from running on missing data.
    void SetUp() override
    {
        HudFixture::SetUp();
        ASSERT_TRUE(GameDataLoader::getInstance()->init());
        ASSERT_TRUE(MapInfoLoader::getInstance()->init());
        ASSERT_TRUE(DBHandler::getInstance()->initWithFile(host.getWritablePath() + DBHandler::kFileName, ""));
    }
    // Runs even when the test failed, so the shared handler does not stay open on this test's
    // file.
    void TearDown() override { DBHandler::getInstance()->close(); }
    static DBHandler* db() { return DBHandler::getInstance(); }
};

TEST_F(HudSaveTest, CarIconShowsTheSavedCarsCataloguePictureAtSeventyPercent)
{
    CarInfo_DB car = DBHandler::newCarAtMinimum("newcar4");
    ASSERT_TRUE(db()->updateCar(car));
    PlayUILayer* hud = addHud({car.id}, false);
    Node* icon = hud->getCarIconRow()->getChildren()[0];
    Sprite* carPicture = nullptr;
    for (Node* child : icon->getChildren())
    {
        // The car's picture has no tag of its own to ask for, so it is found as the child that is
        // neither of the two frames.
        if (child->getTag() != PlayUILayer::kActiveFrameTag && child->getTag() != PlayUILayer::kInactiveFrameTag)
        {
            carPicture = dynamic_cast<Sprite*>(child);
        }
    }
    ASSERT_NE(carPicture, nullptr);
    const std::string iconFile = GameDataLoader::getInstance()->getCarConfig(car.carKey).iconFile;
    ASSERT_FALSE(iconFile.empty());
    // Compares texture pointers, which can only match when the icon and this lookup get their
    // image from the same cache.
    EXPECT_EQ(carPicture->getTexture(), Director::getInstance()->getTextureCache()->addImage(iconFile));
    EXPECT_FLOAT_EQ(carPicture->getScale(), 0.7f);
}

// ---- pause ----

class PauseTest : public HudSaveTest
{
protected:
    // Screen positions for taps. The window's three buttons share the column at x 568, 92 apart,
    // and kBeside lies clear of them. Moving a button in the layout means changing its position
    // here.
    static constexpr Vec2 kPauseButton{1090.0f, 600.0f};
    static constexpr Vec2 kResume{568.0f, 382.0f};
    static constexpr Vec2 kRestart{568.0f, 290.0f};
    static constexpr Vec2 kExit{568.0f, 198.0f};
    static constexpr Vec2 kBeside{100.0f, 100.0f};

    PlayUILayer* hud = nullptr;

    void SetUp() override
    {
        HudSaveTest::SetUp();
        hud = addHud();
        // Cleared again after the HUD was added, so the button sound of the first pause is the
        // first entry.
        AudioEngine::getInstance()->clearPlayHistory();
    }

    size_t pauseScreens() const { return host.findNodesOfClass<PlayPauseLayer>().size(); }

    // Needs a running race with no countdown, guide or open pause window, or the assertion fails.
    // The frame after the tap lets the new window enter the scene, and the exact count also
    // catches a second one.
    void pause()
    {
        host.tap(kPauseButton);
        host.runFrames(1);
        ASSERT_EQ(pauseScreens(), 1u);
    }
};

TEST_F(PauseTest, PauseButtonPausesARunningRaceAndResumeRunsItAgain)
{
    pause();
    EXPECT_EQ(race.state, PlayRace::kRacePaused);
    EXPECT_EQ(host.findNodesOfClass<PlayPauseLayer>()[0]->getParent(), hud);
    EXPECT_EQ(playedEffects(), std::vector<std::string>{SoundPaths::kButton});

    // The window is modal: a touch beside its buttons reaches nothing below, not even the
    // pause button.
    host.tap(kBeside);
    host.tap(kPauseButton);
    host.runFrames(1);
    // Covers both taps above. The button below spans the whole screen, so a touch that got through
    // would have been counted.
    EXPECT_EQ(screenPresses, 0);
    EXPECT_EQ(pauseScreens(), 1u);

    host.tap(kResume);
    host.runFrames(1);
    EXPECT_EQ(race.state, PlayRace::kRaceRunning);
    EXPECT_EQ(pauseScreens(), 0u);
    // Resuming is not an ending: neither a result nor a progress save may come of it.
    EXPECT_EQ(race.results.size(), 0u);
    EXPECT_EQ(race.progressSaves, 0);
    host.tap(kBeside);
    // The same spot now reaches the button. This shows that the zero above came from the window
    // holding touches back and not from a tap that hits nothing.
    EXPECT_EQ(screenPresses, 1);
}

/// A race that is not under way: its state and flags.
struct NotUnderWay
{
    const char* what;
    int state;
    bool countingDown;
    bool guideShowing;
};
// In the first three rows both flags are off, so the state alone has to prevent the pause. The
// last two share one state and set one flag each, so either flag must be enough.
const NotUnderWay kNotUnderWay[] = {
    {"paused", 0, false, false},       {"ending", 3, false, false},           {"over", 4, false, false},
    {"counting down", 1, true, false}, {"showing the guide", 1, false, true},
};

TEST_F(PauseTest, PauseOutsideARunningRaceOnlyPlaysTheSound)
{
    for (const NotUnderWay& c : kNotUnderWay)
    {
        race.state = c.state;
        race.countingDown = c.countingDown;
        race.guideShowing = c.guideShowing;
        // Cleared for each row, so that one tap must account for exactly one sound.
        AudioEngine::getInstance()->clearPlayHistory();
        host.tap(kPauseButton);
        host.runFrames(1);
        EXPECT_EQ(pauseScreens(), 0u) << c.what;
        EXPECT_EQ(race.state, c.state) << c.what;
        EXPECT_EQ(playedEffects(), std::vector<std::string>{SoundPaths::kButton}) << c.what;
    }
}

TEST_F(PauseTest, TheBackKeyPausesAndResumes)
{
    KeypadDispatcher* keys = KeypadDispatcher::getInstance();
    ASSERT_TRUE(keys->dispatchKey(KeypadDispatcher::Key::Back));
    host.runFrames(1);
    EXPECT_EQ(pauseScreens(), 1u);
    EXPECT_EQ(race.state, PlayRace::kRacePaused);
    // The key sounds like the button when it does pause. When the pause is refused, the button
    // still plays its sound but the key stays silent.
    EXPECT_EQ(playedEffects(), std::vector<std::string>{SoundPaths::kButton});

    // The pause screen is the newest taker of the key: back again resumes, not a second pause.
    ASSERT_TRUE(keys->dispatchKey(KeypadDispatcher::Key::Back));
    host.runFrames(1);
    EXPECT_EQ(pauseScreens(), 0u);
    EXPECT_EQ(race.state, PlayRace::kRaceRunning);
    EXPECT_EQ(race.results.size(), 0u);
    EXPECT_EQ(race.progressSaves, 0);

    // Paused by the button, the key resumes as well; then it pauses again.
    pause();
    keys->dispatchKey(KeypadDispatcher::Key::Back);
    host.runFrames(1);
    EXPECT_EQ(pauseScreens(), 0u);
    EXPECT_EQ(race.state, PlayRace::kRaceRunning);
    keys->dispatchKey(KeypadDispatcher::Key::Back);
    host.runFrames(1);
    EXPECT_EQ(pauseScreens(), 1u);
}

TEST_F(PauseTest, TheBackKeyIsIgnoredWhileTheRaceIsNotUnderWay)
{
    // The checks below expect nothing to happen, which would also hold if the key never arrived.
    // This line excludes that.
    ASSERT_TRUE(KeypadDispatcher::getInstance()->isRegistered(hud)) << "the key reaches the HUD";
    for (const NotUnderWay& c : kNotUnderWay)
    {
        race.state = c.state;
        race.countingDown = c.countingDown;
        race.guideShowing = c.guideShowing;
        AudioEngine::getInstance()->clearPlayHistory();
        KeypadDispatcher::getInstance()->dispatchKey(KeypadDispatcher::Key::Back);
        host.runFrames(1);
        EXPECT_EQ(pauseScreens(), 0u) << c.what;
        EXPECT_EQ(race.state, c.state) << c.what;
        // Unlike a tap on the pause button, a refused key press plays no sound.
        EXPECT_TRUE(playedEffects().empty()) << c.what;
    }
}

TEST_F(PauseTest, RestartAndExitEndTheRaceWithTheirStates)
{
    struct Case
    {
        Vec2 button;
        int state;
    };
    for (const Case& c : {Case{kRestart, PlayPauseLayer::kRestart}, Case{kExit, PlayPauseLayer::kLeave}})
    {
        // Assigned in place, so the HUD's pointer stays valid. It clears the counters and the
        // result of the previous case and makes the race running again, which pause() needs.
        race = FakeRace();
        race.mapKey = "endless1";
        race.carIds = {4, 7};
        race.coins = 12;
        race.exp = 30;
        pause();
        host.tap(c.button);
        host.runFrames(1);
        EXPECT_EQ(pauseScreens(), 0u);
        EXPECT_EQ(race.motorStops, 1);
        EXPECT_EQ(race.progressSaves, 1);
        ASSERT_EQ(race.results.size(), 1u);
        const PauseResult& result = race.results[0];
        EXPECT_EQ(result.gameOverState, c.state);
        EXPECT_EQ(result.mapType, MAPTYPE::Endless);
        // The chosen state appears twice in the result, as the game-over state and as the reason.
        EXPECT_EQ(result.reason, c.state);
        EXPECT_EQ(result.mapKey, "endless1");
        EXPECT_EQ(result.carIds, (std::vector<int>{4, 7}));
        EXPECT_EQ(result.coins, 12);
        EXPECT_EQ(result.exp, 30);
        EXPECT_EQ(result.gems, 0);
        EXPECT_EQ(AudioEngine::getInstance()->getBackgroundMusicPath(), SoundPaths::kMainInterfaceMusic);
    }
}

TEST_F(PauseTest, ResultFollowsTheMapMode)
{
    // A challenge map ends like an endless one.
    const std::string challenge = MapInfoLoader::getInstance()->getMapKeyByIndex(0, MAPTYPE::Challenge);
    const std::string event = MapInfoLoader::getInstance()->getMapKeyByIndex(0, MAPTYPE::Event);
    ASSERT_FALSE(challenge.empty());
    ASSERT_FALSE(event.empty());
    race.coins = 9;
    race.exp = 5;
    race.distance = 80.6f;

    race.mapKey = challenge;
    // Calls the handler directly on a window that is never added to the scene. The four calls
    // leave their results in order, and these are checked by index at the end.
    PlayPauseLayer::node(&race)->RestartExitHandle(PlayPauseLayer::kLeave);
    race.mapKey = event;
    PlayPauseLayer::node(&race)->RestartExitHandle(PlayPauseLayer::kLeave);
    race.mapKey = "pvpMap1";
    // Removes the record so that the third call finds none for this map. The fourth runs after one
    // has been stored.
    db()->getMapInfoMap().erase("pvpMap1");
    PlayPauseLayer::node(&race)->RestartExitHandle(PlayPauseLayer::kLeave);
    MapInfo_DB unlocked;
    unlocked.key = "pvpMap1";
    ASSERT_TRUE(db()->updateMap(unlocked));
    PlayPauseLayer::node(&race)->RestartExitHandle(PlayPauseLayer::kRestart);

    ASSERT_EQ(race.results.size(), 4u);
    EXPECT_EQ(race.results[0].mapType, MAPTYPE::Endless);
    // The distance is rounded, not cut: 80.6 becomes 81.
    EXPECT_EQ(race.results[0].distance, 81);
    EXPECT_EQ(race.results[0].exp, 5);
    EXPECT_EQ(race.results[1].mapType, MAPTYPE::Event);
    EXPECT_EQ(race.results[1].score, 0);
    EXPECT_FALSE(race.results[1].newRecord);
    // The race had earned 5, but an event result reports none, while its coins are passed on in
    // full.
    EXPECT_EQ(race.results[1].exp, 0);
    EXPECT_EQ(race.results[1].coins, 9);
    EXPECT_EQ(race.results[2].mapType, MAPTYPE::Pvp);
    EXPECT_EQ(race.results[2].score, 0);
    // With the map's record stored, this restart costs 10 points; the exit before it, without a
    // record, scored 0.
    EXPECT_EQ(race.results[3].score, -10);
    EXPECT_EQ(race.results[3].coins, 9);
    EXPECT_EQ(race.results[3].distance, 0);
}

TEST_F(PauseTest, LeavingEndlessBeyondTheBestStoresItAndRefundsTheEnergy)
{
    const MapInfo map = MapInfoLoader::getInstance()->getMapInfoByKey("endless1");
    ASSERT_EQ(map.mapType, MAPTYPE::Endless);
    // With a cost of zero a refund could not be told from no refund, and the energy checks below
    // would prove nothing.
    ASSERT_GT(map.energyCost, 0);
    MapInfo_DB record;
    record.key = "endless1";
    record.bestDistance = 150;
    ASSERT_TRUE(db()->updateMap(record));
    const int energy = db()->queryEnergy().energy;

    // The race has paid the full cost, which is what makes a refund possible at all.
    race.paidEnergy = map.energyCost;
    race.distance = 150.4f; // rounds to the stored best: nothing happens
    PlayPauseLayer::node(&race)->RestartExitHandle(PlayPauseLayer::kLeave);
    EXPECT_EQ(db()->getMapInfoMap()["endless1"].bestDistance, 150);
    EXPECT_EQ(db()->queryEnergy().energy, energy);

    race.distance = 150.6f;
    PlayPauseLayer::node(&race)->RestartExitHandle(PlayPauseLayer::kLeave);
    // 150.6 rounds to 151, which beats 150, so the best is stored and the energy comes back. The
    // rounded value is compared: 150.4 did not count as an improvement.
    EXPECT_EQ(db()->getMapInfoMap()["endless1"].bestDistance, 151);
    EXPECT_EQ(db()->queryEnergy().energy, energy + map.energyCost);
    // Opening the file again shows that the best and the refund were written to it and did not
    // just change in memory.
    ASSERT_TRUE(db()->initWithFile(host.getWritablePath() + DBHandler::kFileName, ""));
    EXPECT_EQ(db()->getMapInfoMap()["endless1"].bestDistance, 151);
    EXPECT_EQ(db()->queryEnergy().energy, energy + map.energyCost);

    // A race that started without paying (a quick start) keeps its best and gets nothing back.
    race.paidEnergy = 0;
    race.distance = 160.0f;
    PlayPauseLayer::node(&race)->RestartExitHandle(PlayPauseLayer::kLeave);
    // 160 beats 151 and is stored without payment. The energy stays at the total with the one
    // earlier refund.
    EXPECT_EQ(db()->getMapInfoMap()["endless1"].bestDistance, 160);
    EXPECT_EQ(db()->queryEnergy().energy, energy + map.energyCost);
}

// ---- countdown ----

using CountDownTest = HudFixture;

TEST_F(CountDownTest, BeepsOnEveryBeatThenStartsTheRaceAndLeaves)
{
    CountDownNode* countDown = CountDownNode::node(&race);
    ASSERT_NE(countDown, nullptr);
    // The flag goes up when the node is made, before it enters the scene, so there is no gap in
    // which the race could be paused.
    EXPECT_TRUE(race.countingDown);
    add(countDown); // its first frame is the first beat

    const std::string low = SoundPaths::kStartBeep1;
    const std::string high = SoundPaths::kStartBeep2;
    EXPECT_EQ(countDown->getBeatCount(), 1);
    EXPECT_EQ(playedEffects(), std::vector<std::string>{low});

    // Beats are a second apart and the first has already sounded, so 2.1 seconds bring the second
    // and third. The extra tenth keeps the check off the exact moment of a beat.
    host.runFor(2.1f);
    EXPECT_EQ(countDown->getBeatCount(), 3);
    EXPECT_EQ(playedEffects(), (std::vector<std::string>{low, low, low}));
    EXPECT_TRUE(race.countingDown);

    host.runFor(1.0f);
    EXPECT_EQ(countDown->getBeatCount(), 4);
    EXPECT_EQ(playedEffects(), (std::vector<std::string>{low, low, low, high}));
    // The high beep does not yet end the countdown. Node and flag last a little beyond the fourth
    // beat and are gone after another 0.6 seconds.
    EXPECT_TRUE(race.countingDown);
    EXPECT_EQ(host.findNodesOfClass<CountDownNode>().size(), 1u);

    host.runFor(0.6f);
    EXPECT_FALSE(race.countingDown);
    EXPECT_TRUE(host.findNodesOfClass<CountDownNode>().empty());
    // The level's music is requested by the time the countdown has left, so it does not depend on
    // another screen.
    EXPECT_EQ(AudioEngine::getInstance()->getBackgroundMusicPath(), SoundPaths::kGameLevelMusic);
}

// ---- road pieces ----

using RacePiecesTest = HudFixture;

TEST_F(RacePiecesTest, BoardShowsTheDistanceOrTheFinish)
{
    PlayMileStoneNode* board = PlayMileStoneNode::node(250);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->m_pMarkLabel->getString(), "250m");
    EXPECT_TRUE(board->m_pMarkLabel->isVisible());
    EXPECT_FALSE(board->m_pFinishLabel->isVisible());

    // A distance of -1 selects the finish board. The two labels exclude each other, so each board
    // checks that the other one is hidden.
    PlayMileStoneNode* finish = PlayMileStoneNode::node(-1);
    ASSERT_NE(finish, nullptr);
    EXPECT_FALSE(finish->m_pMarkLabel->isVisible());
    EXPECT_TRUE(finish->m_pFinishLabel->isVisible());
}

TEST_F(RacePiecesTest, CoinShowsItsValue)
{
    CoinSprite* coin = CoinSprite::node(20);
    ASSERT_NE(coin, nullptr);
    // The value stands alone, without a unit, unlike the metres on the boards.
    EXPECT_EQ(coin->m_pCountLabel->getString(), "20");
}

} // namespace
