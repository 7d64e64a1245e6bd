// The HUD over a whole race scene on the test host: the back key at each stage of a race, and
// the road bar following the car on the shipped levels.

#include "core/Director.h"
#include "core/KeypadDispatcher.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/GameNodeParamLoader.h"
#include "node/Scene.h"
#include "race/RaceGameNode.h"
#include "save/DBHandler.h"
#include "scene/PlayPauseLayer.h"
#include "scene/ResultNode.h"
#include "testing/TestHost.h"
#include "vehicle/HeroCar.h"
#include "world/Box2dCompat.h"

#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

/// A fresh save (so the first race shows the guide) and the catalogues the race reads.
class RaceHudTest : public testsupport::RaceFixture<>
{
protected:
    RaceGameNode* startRace(const std::string& mapKey)
    {
        return testsupport::startRace(m_host, mapKey, {m_carId});
    }

    void back()
    {
        eng::KeypadDispatcher::getInstance()->dispatchKey(eng::KeypadDispatcher::Key::Back);
        m_host.runFrames(1);
    }

    size_t pauseScreens() const { return m_host.findNodesOfClass<PlayPauseLayer>().size(); }

    /// Takes the guide away with a tap in the middle (the countdown starts).
    void dismissGuide(RaceGameNode* race)
    {
        ASSERT_TRUE(race->isGuideShowing());
        m_host.tap({0.5f * eng::Director::getInstance()->getVisibleSize().width, 320.0f});
        ASSERT_TRUE(race->isCountingDown());
    }

    void waitOutCountDown(RaceGameNode* race)
    {
        for (int i = 0; i < 600 && race->isCountingDown(); ++i)
            m_host.runFrames(1);
        ASSERT_FALSE(race->isCountingDown());
    }

    /// Where the player's flag belongs for the car's place on the course: from the flag's
    /// place in the layout (the start) to the road's end, by the share of the road behind it.
    static float flagXFor(RaceGameNode* race)
    {
        PlayUILayer* hud = race->getHud();
        const float start = PlayUILayer::node(race, {}, false)->m_pFlag->getPositionX();
        const float end = hud->m_pRoadEnd->getPositionX();
        const float length = race->getEndPositionX() - race->getCarStartPosition().x;
        const float metres =
            Box2dCompat::toMeters(race->getHero()->getPosition()).x - race->getCarStartPosition().x;
        return start + std::clamp(metres / length, 0.0f, 1.0f) * (end - start);
    }
};

TEST_F(RaceHudTest, BackPausesARunningRaceAndResumesItFromThePauseScreen)
{
    RaceGameNode* race = startRace("challenge1");
    ASSERT_NE(race, nullptr);

    // Before the race is under way the key changes nothing.
    back();
    EXPECT_EQ(pauseScreens(), 0u);
    EXPECT_TRUE(race->isGuideShowing()) << "back does not take the guide away";
    dismissGuide(race);
    back();
    EXPECT_EQ(pauseScreens(), 0u);
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kRunning);
    waitOutCountDown(race);

    back();
    ASSERT_EQ(pauseScreens(), 1u);
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kPaused);
    const eng::Vec2 held = race->getHero()->getPosition();
    m_host.runFor(0.5f);
    EXPECT_EQ(race->getHero()->getPosition(), held) << "paused: the world stands";

    back();
    EXPECT_EQ(pauseScreens(), 0u);
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kRunning);

    // Two presses within one frame: a pause and a resume, never a second pause screen.
    eng::KeypadDispatcher* keys = eng::KeypadDispatcher::getInstance();
    keys->dispatchKey(eng::KeypadDispatcher::Key::Back);
    EXPECT_EQ(pauseScreens(), 1u);
    keys->dispatchKey(eng::KeypadDispatcher::Key::Back);
    m_host.runFrames(1);
    EXPECT_EQ(pauseScreens(), 0u);
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kRunning);
}

TEST_F(RaceHudTest, BackDoesNothingOnceTheRaceEndsNorOverItsResult)
{
    RaceGameNode* race = startRace("challenge1");
    ASSERT_NE(race, nullptr);
    dismissGuide(race);
    waitOutCountDown(race);

    race->carDie();
    back();
    EXPECT_EQ(pauseScreens(), 0u);
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kEnding);
    m_host.runFor(1.6f);
    ASSERT_EQ(race->getRaceState(), RaceGameNode::kOver);
    ASSERT_EQ(m_host.findNodesOfClass<ResultNode>().size(), 1u);
    back();
    EXPECT_EQ(pauseScreens(), 0u);
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kOver);
    EXPECT_EQ(m_host.findNodesOfClass<ResultNode>().size(), 1u) << "the piece stays for its own button";
}

TEST_F(RaceHudTest, BackOverTheResultOfARaceLeftFromThePauseScreenDoesNotPauseAgain)
{
    RaceGameNode* race = startRace("challenge1");
    ASSERT_NE(race, nullptr);
    dismissGuide(race);
    waitOutCountDown(race);
    back();
    ASSERT_EQ(pauseScreens(), 1u);
    m_host.tap({568.0f, 198.0f}); // the pause screen's exit button
    m_host.runFrames(1);
    EXPECT_EQ(pauseScreens(), 0u);
    ASSERT_EQ(m_host.findNodesOfClass<ResultNode>().size(), 1u);

    back();
    back();
    EXPECT_EQ(pauseScreens(), 0u);
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kPaused) << "the race stays stopped under its result";
    EXPECT_EQ(m_host.findNodesOfClass<ResultNode>().size(), 1u);
}

TEST_F(RaceHudTest, ThePlayersFlagFollowsTheCarFromTheStartTowardsTheFinish)
{
    RaceGameNode* race = startRace("challenge1");
    ASSERT_NE(race, nullptr);
    PlayUILayer* hud = race->getHud();
    ASSERT_NE(hud, nullptr);
    ASSERT_TRUE(hud->m_pFlag && hud->m_pRoadEnd);
    EXPECT_TRUE(hud->m_pChallengeIndicator->isVisible());
    const float length = race->getEndPositionX() - race->getCarStartPosition().x;
    ASSERT_GT(length, 100.0f) << "challenge1's finish stands far from its start";

    const float start = PlayUILayer::node(race, {}, false)->m_pFlag->getPositionX();
    ASSERT_FLOAT_EQ(hud->m_pFlag->getPositionX(), flagXFor(race));
    EXPECT_NEAR(hud->m_pFlag->getPositionX(), start, 1.0f) << "at the start, the flag stands at the start";

    dismissGuide(race);
    waitOutCountDown(race);
    const eng::Vec2 pedal{0.9f * eng::Director::getInstance()->getVisibleSize().width, 320.0f};
    m_host.touchDown(1, pedal);
    m_host.runFor(4.0f);
    m_host.touchUp(1, pedal);
    m_host.runFrames(1);
    ASSERT_GT(race->getRacingDistance(), 10.0f) << "the car drove off";
    EXPECT_FLOAT_EQ(hud->m_pFlag->getPositionX(), flagXFor(race));
    EXPECT_GT(hud->m_pFlag->getPositionX(), start + 1.0f);
}

TEST_F(RaceHudTest, AfterACarChangeTheFlagGoesOnFromWhereTheNextCarStands)
{
    CarInfo_DB second = DBHandler::newCarAtMinimum("newcar4");
    ASSERT_TRUE(db()->updateCar(second));
    eng::Scene* scene = RaceGameNode::scene("challenge3", {m_carId, second.id});
    ASSERT_NE(scene, nullptr);
    m_host.runScene(scene);
    m_host.runFrames(1);
    RaceGameNode* race = m_host.findNodesOfClass<RaceGameNode>().front();
    HeroCar* first = race->getHero();
    race->setChangeCarFlag();
    for (int i = 0; i < 120 && race->getHero() == first; ++i)
        m_host.runFrames(1);
    ASSERT_NE(race->getHero(), first);
    m_host.runFrames(1);

    // The next car's own distance starts again at its station; the road does not.
    const float start = PlayUILayer::node(race, {}, false)->m_pFlag->getPositionX();
    EXPECT_LT(race->getRacingDistance(), 5.0f);
    EXPECT_GT(race->getHud()->m_pFlag->getPositionX(), start + 50.0f);
    EXPECT_FLOAT_EQ(race->getHud()->m_pFlag->getPositionX(), flagXFor(race));
}

TEST_F(RaceHudTest, AnEndlessRaceHasNoRoadBar)
{
    RaceGameNode* race = startRace("endless1");
    ASSERT_NE(race, nullptr);
    ASSERT_NE(race->getHud(), nullptr);
    EXPECT_FALSE(race->getHud()->m_pChallengeIndicator->isVisible());
    EXPECT_TRUE(race->getHud()->m_pEndlessIndicator->isVisible());
}

} // namespace
