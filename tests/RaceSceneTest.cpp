// The whole race scene on the test host: the shipped "challenge1" level, the real catalogue
// and a fresh save, driven by injected touches.

#include "app/SoundPaths.h"
#include "audio/AudioEngine.h"
#include "base/RefPtr.h"
#include "core/Director.h"
#include "data/GameDataLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/CoinNode.h"
#include "level/GameNodeParamLoader.h"
#include "node/Label.h"
#include "node/Scene.h"
#include "race/RaceGameNode.h"
#include "save/DBHandler.h"
#include "scene/CountDownNode.h"
#include "scene/RaceEffects.h"
#include "scene/RacePieces.h"
#include "scene/ResultNode.h"
#include "testing/TestHost.h"
#include "vehicle/HeroCar.h"
#include "world/BodyNodeFactory.h"
#include "world/Box2dCompat.h"

#include "Options.h"
#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

// This key is the default map of startRace. Its level file is also the one that tests overwrite
// with flatLevel text, so a race on kMap runs either the shipped level or a flat one, depending on
// the search paths in force.
constexpr const char* kMap = "challenge1";

/// A flat level of challenge1's size with `cars` car markers and the finish near its end.
std::string flatLevel(int cars)
{
    // The ground is one straight line at y 2720. It begins at x -1600, well behind the first car
    // marker at 480, so a car has road under it on both sides.
    std::string level = R"(<svg width="56560" height="3520">
  <g inkscape:label="physics:ground">
    <path id="terrain" game_data="type=terrain" d="M -1600,2720 L 20000,2720"/>
  </g>
  <g inkscape:label="physics:objects">
)";
    // Markers stand 400 apart: two cars give x 480 and 880. With 0 the loop adds nothing and the
    // level has no car marker, which the refusal test relies on.
    for (int i = 0; i < cars; ++i)
        level +=
            "    <rect x=\"" + std::to_string(480 + 400 * i) +
            R"(" y="2592" width="40" height="40" physics="density=0,isSensor=1" game_data="type=herocar"/>
)";
    // The finish is at x 19000, 1000 before the road stops at 20000, so the ground carries on past
    // it.
    level +=
        R"(    <rect x="19000" y="2592" width="32" height="32" physics="density=0,isSensor=1" game_data="type=end"/>
)";
    // Closes the group and the svg element opened in the first literal. Until this is appended the
    // text is not well-formed.
    return level + "  </g>\n</svg>\n";
}

} // namespace

// Shared base of the scene tests. The inherited fixture supplies the host, the save and m_carId,
// the id of a car already in that save; the helpers below add starting a race and getting it past
// its guide and countdown.
class RaceSceneTest : public testsupport::RaceFixture<>
{
protected:
    /// Runs the race scene of `kMap` and gives back its race (null when none was made).
    RaceGameNode* startRace(const std::vector<int>& carIds, const std::string& mapKey = kMap)
    {
        // The qualified name is needed: a plain startRace here would find this member, not the
        // helper in testsupport.
        return testsupport::startRace(m_host, mapKey, carIds);
    }

    /// Takes the first-race guide away with a tap in the middle and waits out the countdown.
    void startDriving(RaceGameNode* race)
    {
        // A failed ASSERT leaves only this helper, not the calling test, and it works only because
        // the helper returns void. The caller runs on after such a failure.
        ASSERT_TRUE(race->isGuideShowing()) << "a fresh save has one map: the guide shows";
        // The tap lands at half the width, between the two command zones, so it leaves no
        // accelerate or brake command behind.
        m_host.tap(point(0.5f));
        EXPECT_FALSE(race->isGuideShowing());
        EXPECT_TRUE(race->isCountingDown());
        // Steps one frame at a time so that the loop stops on the first frame after the countdown,
        // while the race clock is still close to zero. The cap of 600 frames, 10 s at 60 frames a
        // second, keeps a stuck countdown from hanging the test.
        for (int i = 0; i < 600 && race->isCountingDown(); ++i)
            m_host.runFrames(1);
        ASSERT_FALSE(race->isCountingDown()) << "the countdown ends by itself";
    }

    // Turns a share of the visible width into a touch position, 0 being the left edge and 1 the
    // right. The height is fixed at 320, as the tests tell the touch zones apart by x alone.
    static eng::Vec2 point(float share)
    {
        return {share * eng::Director::getInstance()->getVisibleSize().width, 320.0f};
    }
};

TEST_F(RaceSceneTest, BuildsTheLevelTheCarTheHudAndTheBackground)
{
    // The capture has to exist before the race is made, because the level size checked below is
    // logged while the level loads.
    testsupport::LogCapture log;
    RaceGameNode* race = startRace({m_carId});
    ASSERT_NE(race, nullptr) << testing::PrintToString(log.lines());
    ASSERT_NE(race->getHero(), nullptr);
    EXPECT_EQ(race->getHero()->getCarKey(), "newcar4");
    EXPECT_EQ(race->getHeroList().size(), 1u);
    EXPECT_EQ(race->getHero()->getParent(), race->getWorldLayer());
    EXPECT_NE(race->getHud(), nullptr);
    EXPECT_EQ(race->getHud()->getParent(), race);
    EXPECT_NE(race->getBackground(), nullptr);
    EXPECT_NE(race->getTerrain(), nullptr);
    EXPECT_EQ(race->getTheme(), "country");
    EXPECT_FLOAT_EQ(race->getLevelSize().width, 56560.0f);
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kRunning);
    EXPECT_EQ(race->getEndCause(), RaceGameNode::kEndNone);
    EXPECT_TRUE(log.saw("pSvgParser->getSvgSize():56560.00, 3600.00"));
    // The exact count of 1 holds only because the test begins with a fresh save and starts a
    // single race.
    EXPECT_EQ(db()->queryFlurryInfo().totalStart, 1) << "the start is counted in the save";
    EXPECT_GT(race->getEndPositionX(), 100.0f) << "the finish marker told the race where it stands";
}

TEST_F(RaceSceneTest, RefusesRacesThatCannotBeSetUp)
{
    testsupport::TempDir dir;
    // The temporary directory comes first, so a level written there is found before the shipped
    // file of the same relative path. The resources stay second, so whatever is not overwritten
    // still loads.
    testsupport::ScopedSearchPaths paths({dir.string(), SB_TEST_RESOURCES});
    const std::string level = "gameLevel/challengeMode_svg/challenge1.svg";
    struct Case
    {
        const char* name;
        std::string mapKey;
        std::string levelText; // "" leaves the shipped level
        std::vector<int> carIds;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"unknown map", "nomap", "", {m_carId}, "no map 'nomap'"},
        {"no car marker", kMap, flatLevel(0), {m_carId}, "has no herocar marker"},
        {"more markers than cars", kMap, flatLevel(2), {m_carId}, "more herocar markers"},
        {"unreadable level", kMap, "<svg width=", {m_carId}, "cannot read the level"},
        {"car not in the save", kMap, flatLevel(1), {9999}, "HeroCar"},
    };
    for (const Case& c : cases)
    {
        // A written level stays in the directory for the rows after it. A row with an empty text
        // therefore sees the shipped level only if it comes before the rows that write one, as the
        // first row does.
        if (!c.levelText.empty())
            testsupport::writeEnciphered(dir, level, c.levelText);
        testsupport::LogCapture log;
        // The scene is requested directly and never run, so a refusal has to show as a null result
        // with a log line, without a single frame.
        EXPECT_EQ(RaceGameNode::scene(c.mapKey, c.carIds), nullptr) << c.name;
        EXPECT_TRUE(log.saw(c.logged)) << c.name << ": " << testing::PrintToString(log.lines());
        // The release pool is emptied after each row, so that objects a refused race left in it
        // are let go here and do not live on into the next row.
        eng::ReleasePool::getInstance()->drain();
    }
    // The counter-check: the same path, directory and map as the refused rows, now with one marker
    // and one saved car. It shows that the refusals came from the inputs and not from the way the
    // test writes its levels.
    testsupport::writeEnciphered(dir, level, flatLevel(1));
    EXPECT_NE(RaceGameNode::scene(kMap, {m_carId}), nullptr) << "the same level with its car builds";
}

TEST_F(RaceSceneTest, TouchZonesPushAndPopCommands)
{
    RaceGameNode* race = startRace({m_carId});
    ASSERT_NE(race, nullptr);
    // The touch lies in the accelerate zone on purpose. Command 0 means none, so this proves that
    // a touch made while the guide shows is not also read as driving.
    m_host.touchDown(1, point(0.8f));
    EXPECT_EQ(race->getCurrentCommand(), 0) << "the guide takes the first touch";
    m_host.touchUp(1, point(0.8f));
    EXPECT_FALSE(race->isGuideShowing());

    // No frame runs between these touches, so they are handled as they arrive, without waiting for
    // the countdown that follows the guide.
    m_host.touchDown(1, point(0.8f));
    EXPECT_EQ(race->getCurrentCommand(), RaceGameNode::kAccelerate);
    m_host.touchDown(2, point(0.1f));
    EXPECT_EQ(race->getCurrentCommand(), RaceGameNode::kBrake);
    // The stack keeps the order of pressing, with accelerate as 1 and brake as 2, and its last
    // entry is the current command. Lifting the brake finger then uncovers the accelerator again.
    EXPECT_EQ(race->getCommandStack(), (std::vector<int>{1, 2}));
    m_host.touchUp(2, point(0.1f));
    EXPECT_EQ(race->getCurrentCommand(), RaceGameNode::kAccelerate) << "back to the finger still down";
    // The finger slides from the accelerate zone into the brake zone before it lifts. If the
    // release went by the lifting point, it would look for a brake entry and leave accelerate
    // stuck on the stack.
    m_host.touchMove(1, point(0.1f));
    m_host.touchUp(1, point(0.1f));
    EXPECT_EQ(race->getCurrentCommand(), 0) << "the zone where the touch began is released";
    EXPECT_TRUE(race->getCommandStack().empty());

    // The borders themselves belong to the neutral middle: exactly 0.65 and 0.35 give no command,
    // while 0.66 below already accelerates.
    for (float edge : {0.65f, 0.35f, 0.5f})
    {
        m_host.touchDown(3, point(edge));
        EXPECT_EQ(race->getCurrentCommand(), 0) << edge;
        m_host.touchUp(3, point(edge));
    }
    // Two fingers in the same zone must not push the command twice, so the stack stays {1} with
    // both held down.
    m_host.touchDown(4, point(0.66f));
    m_host.touchDown(5, point(0.9f));
    EXPECT_EQ(race->getCommandStack(), (std::vector<int>{1})) << "one entry per command";
}

TEST_F(RaceSceneTest, HoldingTheAcceleratorDrivesTheCarAndTheCameraFollows)
{
    RaceGameNode* race = startRace({m_carId});
    ASSERT_NE(race, nullptr);
    startDriving(race);
    // The reference values are read after the countdown, so the car's drop onto the road and the
    // waiting time do not count as driving.
    const float startX = race->getHero()->getPosition().x;
    const float clock = race->getRaceTime();
    const eng::Vec2 camera = race->getWorldLayer()->getPosition();

    m_host.touchDown(1, point(0.9f));
    for (int frame = 0; frame < 240; ++frame)
    {
        const float zoom = race->getZoom();
        m_host.runFrames(1);
        // The zoom may change by at most 0.15 a second, which is 0.0025 in a frame of 1/60 s. The
        // extra 1e-5 allows for float rounding.
        EXPECT_LE(std::fabs(race->getZoom() - zoom), 0.15f / 60.0f + 1e-5f) << "frame " << frame;
        // The layer's origin is the level's left edge. In screen terms it has to stay at or left
        // of 0, with half a point of tolerance; a larger x would show empty space beside the
        // level.
        EXPECT_LE(race->getWorldLayer()->convertToWorldSpace(eng::Vec2()).x, 0.5f)
            << "the level's left edge never scrolls into view (frame " << frame << ")";
    }
    // Node positions are in points, so 5 m is multiplied by kPTMRatio. The racing distance checked
    // next is compared with plain 5 and is thus in metres.
    EXPECT_GT(race->getHero()->getPosition().x - startX, 5.0f * kPTMRatio) << "more than 5 m forward";
    EXPECT_GT(race->getRacingDistance(), 5.0f);
    // 240 frames at 60 a second make 4 s of race clock, since the clock was already released when
    // the loop began.
    EXPECT_NEAR(race->getRaceTime() - clock, 4.0f, 0.1f);
    EXPECT_LT(race->getWorldLayer()->getPosition().x, camera.x) << "the world scrolls left";
    EXPECT_LT(race->getZoom(), 1.0f) << "the camera zooms out with speed";
    // The physics runs in fixed steps and carries the unused time over. A remainder below one step
    // shows that the whole steps were used up and the simulation is not falling behind the frames.
    EXPECT_LT(race->getAccumulator(), GameNode::kPhysicsStep);
    m_host.touchUp(1, point(0.9f));
}

TEST_F(RaceSceneTest, RunningOutOfFuelEndsOnTheNextFrameACrash1Point5sLater)
{
    RaceGameNode* race = startRace({m_carId});
    ASSERT_NE(race, nullptr);
    // The call by itself only moves the state to ending. The result piece and the over state come
    // with the following frame, because an empty tank has no delay, unlike the crash further down.
    race->carOutOfGas();
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kEnding);
    m_host.runFrames(1);
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kOver);
    auto pieces = m_host.findNodesOfClass<EndlessResultNode>();
    ASSERT_EQ(pieces.size(), 1u);
    // The result's reason is 0 for an empty tank, 1 for a crash and -1 when the finish was
    // reached.
    EXPECT_EQ(pieces.front()->getResult().reason, 0);
    EXPECT_EQ(pieces.front()->getParent(), race);

    // A new race replaces the first one in the host, so the later search finds just the result of
    // this race and its size of 1 stays meaningful.
    race = startRace({m_carId});
    ASSERT_NE(race, nullptr);
    race->carDie();
    // The two waits bracket the 1.5 s delay: at 1.4 s the race is still ending, at 1.6 s it is
    // over.
    m_host.runFor(1.4f);
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kEnding) << "the world still steps for 1.5 s";
    m_host.runFor(0.2f);
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kOver);
    pieces = m_host.findNodesOfClass<EndlessResultNode>();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces.front()->getResult().reason, 1);
}

TEST_F(RaceSceneTest, QueuedBodiesGoOnceAndSpritesFollowTheirBodies)
{
    RaceGameNode* race = startRace({m_carId});
    ASSERT_NE(race, nullptr);
    m_host.runFrames(30);
    for (b2Body* body = race->getWorld()->GetBodyList(); body; body = body->GetNext())
    {
        BodyNode* node = Box2dCompat::bodyNodeOf(body);
        // Bodies without a node, and nodes that do not carry the follow flag, are left out, as
        // their node position need not match the body.
        if (!node || !(node->getProperties() & kPropertyFollowBody))
            continue;
        const eng::Vec2 expected = Box2dCompat::toPoints(body->GetPosition());
        EXPECT_NEAR(node->getPosition().x, expected.x, 0.01f);
        EXPECT_NEAR(node->getPosition().y, expected.y, 0.01f);
    }

    // The body is created between frames, when the world is not stepping; Box2D does not allow
    // bodies to be made or destroyed during a step.
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(3.0f, 40.0f);
    b2Body* body = race->getWorld()->CreateBody(&def);
    const eng::RefPtr<BodyNode> node = race->createLevelObject("gas", body, nullptr); // outlives its removal
    ASSERT_NE(node, nullptr);
    // Counted after the new body was added, so the expected result is exactly one fewer.
    const int bodies = race->getWorld()->GetBodyCount();
    // The same body is queued twice on purpose. Nothing is destroyed before the next frame, so the
    // second call still gets a valid pointer, but the queue has to drop the duplicate: destroying
    // a b2Body twice would touch freed memory.
    race->removeB2Body(node->getBody());
    race->removeB2Body(node->getBody());
    m_host.runFrames(1);
    EXPECT_EQ(race->getWorld()->GetBodyCount(), bodies - 1);
    EXPECT_EQ(node->getBody(), nullptr);
}

TEST_F(RaceSceneTest, TheFinishEndsWithoutACause)
{
    RaceGameNode* race = startRace({m_carId});
    ASSERT_NE(race, nullptr);
    race->EndNodeTouchedByHero();
    // 1.6 s is enough to pass the ending delay, so the race is over and its result piece is up
    // when the checks run.
    m_host.runFor(1.6f);
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kOver);
    EXPECT_TRUE(race->isFinished());
    EXPECT_EQ(race->getEndCause(), RaceGameNode::kEndNone);
    const auto pieces = m_host.findNodesOfClass<EndlessResultNode>();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces.front()->getResult().reason, -1);
}

TEST_F(RaceSceneTest, ACarChangeReleasesTheCarAndDrivesTheNext)
{
    // Both cars have the key newcar4, so the car key cannot tell them apart. The checks below
    // compare saved car ids instead.
    CarInfo_DB second = DBHandler::newCarAtMinimum("newcar4");
    ASSERT_TRUE(db()->updateCar(second));
    RaceGameNode* race = startRace({m_carId, second.id}, "challenge3");
    ASSERT_NE(race, nullptr);
    ASSERT_EQ(race->getHeroList().size(), 2u);
    HeroCar* first = race->getHero();
    EXPECT_EQ(first->getSavedCarId(), m_carId);
    EXPECT_FALSE(Box2dCompat::isBodyActive(race->getHeroList()[1]->getBody()))
        << "the next car waits switched off";

    race->setChangeCarFlag();
    // The handover takes some frames, so the loop waits until the driven car differs from the
    // first one, for at most 120 frames or 2 s.
    for (int i = 0; i < 120 && race->getHero() == first; ++i)
        m_host.runFrames(1);
    ASSERT_NE(race->getHero(), nullptr);
    EXPECT_EQ(race->getHero()->getSavedCarId(), second.id);
    EXPECT_TRUE(Box2dCompat::isBodyActive(race->getHero()->getBody()));
    EXPECT_EQ(first->getParent(), nullptr) << "the released car left the world layer";

    // With two ids given and the second already driving, the list is used up. A further request
    // has to leave the current car in place instead of ending up with no hero.
    race->setChangeCarFlag();
    m_host.runFrames(60);
    EXPECT_EQ(race->getHero()->getSavedCarId(), second.id) << "no further car: the last one keeps driving";
}

TEST_F(RaceSceneTest, AHeadToHeadStartChargesTheLossAndTheEnergy)
{
    Event_DB pvp = db()->getEventInfo("pvp2");
    pvp.bestScore = 25;
    // Both bits are set beforehand so that the later check can show one being cleared while the
    // other survives.
    pvp.flag = Event_DB::kSynced | Event_DB::kSettled;
    ASSERT_TRUE(db()->updateEventDB(pvp));
    Energy_DB& energy = db()->queryEnergy();
    // 2 is less than the 3 that a start costs, so the charge would give -1 and the limit at 0
    // becomes visible.
    energy.energy = 2;
    ASSERT_TRUE(db()->updateEnergy(energy));

    // Given up from the pause screen, a race shows whether anything was at stake.
    auto givenUpIsPractice = [this](RaceGameNode* race)
    {
        PauseResult result;
        result.mapKey = "pvpMap1";
        result.mapType = MAPTYPE::Pvp;
        race->showPauseResult(result);
        const auto pieces = m_host.findNodesOfClass<PVPEventResultNode>();
        return !pieces.empty() && pieces.front()->getResult().practice;
    };

    // Locked: not a head-to-head race, nothing is charged.
    RaceGameNode* practice = startRace({m_carId}, "pvpMap1");
    ASSERT_NE(practice, nullptr);
    EXPECT_EQ(db()->getEventInfo("pvp2").bestScore, 25);
    EXPECT_EQ(db()->queryEnergy().energy, 2);
    EXPECT_TRUE(givenUpIsPractice(practice));

    // A map entry with this key in the save is what unlocks the map. The same start then counts as
    // head-to-head and is charged.
    MapInfo_DB unlocked;
    unlocked.key = "pvpMap1";
    ASSERT_TRUE(db()->updateMap(unlocked));
    RaceGameNode* race = startRace({m_carId}, "pvpMap1");
    ASSERT_NE(race, nullptr);
    EXPECT_TRUE(race->getPVPFlag());
    const Event_DB charged = db()->getEventInfo("pvp2");
    // The loss costs 10, taken when the race starts: 25 becomes 15 before a metre is driven, so
    // leaving the race early does not avoid it.
    EXPECT_EQ(charged.bestScore, 15) << "a loss is paid in advance";
    EXPECT_EQ(charged.flag, Event_DB::kSettled) << "only the synced bit is cleared";
    EXPECT_EQ(db()->queryEnergy().energy, 0) << "3 energy, never below 0";
    EXPECT_FALSE(givenUpIsPractice(race));
}

TEST(RaceOptions, RaceAndCarsOnTheCommandLine)
{
    struct Case
    {
        std::vector<std::string> args;
        bool ok;
        std::string map;
        std::vector<int> cars;
    };
    // The car list is optional, but when given it must be whole: a trailing comma, a word or the
    // id 0 fails the entire parse. Cars without a race and a race option without its value are
    // refused too.
    const std::vector<Case> cases = {
        {{"--race", "challenge3", "--cars", "4,7"}, true, "challenge3", {4, 7}},
        {{"--race", "challenge1"}, true, "challenge1", {}},
        {{"--race", "challenge1", "--cars", "4,"}, false, "", {}},
        {{"--race", "challenge1", "--cars", "x"}, false, "", {}},
        {{"--race", "challenge1", "--cars", "0"}, false, "", {}},
        {{"--cars", "4"}, false, "", {}},
        {{"--race"}, false, "", {}},
    };
    for (const Case& c : cases)
    {
        std::string error;
        const std::optional<Options> options = parseOptions(c.args, error);
        // Asserting here, before the result is used, stops the test if parsing went the wrong way.
        // The row's arguments and the error text are printed with the failure.
        ASSERT_EQ(options.has_value(), c.ok) << testing::PrintToString(c.args) << " " << error;
        if (!options)
        {
            // A refusal must come with a message, so that whoever typed the command line learns
            // why it was not accepted.
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options->raceMap, c.map);
        EXPECT_EQ(options->raceCars, c.cars);
    }
}

TEST_F(RaceSceneTest, TheGuideAndTheCountdownHoldTheClockAPauseHoldsTheWorld)
{
    RaceGameNode* race = startRace({m_carId});
    ASSERT_NE(race, nullptr);
    // The car starts above the road. Its height changing during the first second shows that the
    // physics runs behind the guide while the clock stands still.
    const float dropStart = race->getHero()->getPosition().y;
    m_host.runFor(1.0f);
    EXPECT_EQ(race->getRaceTime(), 0.0f) << "the guide holds the clock";
    EXPECT_NE(race->getHero()->getPosition().y, dropStart) << "while the world steps";
    startDriving(race);
    // startDriving stops on the first frame after the countdown, so only about one frame, roughly
    // 0.017 s, can be on the clock; 0.1 leaves some room.
    EXPECT_LT(race->getRaceTime(), 0.1f) << "the countdown holds it too";

    m_host.touchDown(1, point(0.9f));
    m_host.runFor(1.0f);
    race->setRaceState(RaceGameNode::kPaused);
    // One frame passes in the paused state before the reference values are read, so the comparison
    // covers paused frames only.
    m_host.runFrames(1);
    const eng::Vec2 held = race->getHero()->getPosition();
    const float clock = race->getRaceTime();
    m_host.runFor(1.0f);
    EXPECT_EQ(race->getHero()->getPosition(), held) << "paused: no steps";
    EXPECT_EQ(race->getRaceTime(), clock);
    // The finger has stayed down throughout the pause, so the accelerate command is still in force
    // and the car moves on without a new touch.
    race->setRaceState(RaceGameNode::kRunning);
    m_host.runFor(0.5f);
    EXPECT_GT(race->getHero()->getPosition().x, held.x);
    m_host.touchUp(1, point(0.9f));
}

TEST_F(RaceSceneTest, ThePauseScreensEndShowsThePieceOfTheMapType)
{
    RaceGameNode* race = startRace({m_carId});
    ASSERT_NE(race, nullptr);
    PauseResult result;
    // An arbitrary non-zero state, there to show that the value given by the pause screen reaches
    // the result piece unchanged.
    result.gameOverState = 3;
    result.mapKey = kMap;
    result.carIds = {m_carId};
    result.mapType = MAPTYPE::Challenge;
    result.distance = 12;
    race->showPauseResult(result);
    const auto endless = m_host.findNodesOfClass<EndlessResultNode>();
    ASSERT_EQ(endless.size(), 1u);
    EXPECT_EQ(endless.front()->getResult().distance, 12);
    EXPECT_EQ(endless.front()->getGameOverState(), 3);
    // The piece knows the race only through its ResultRace base. The cast turns the race into the
    // same pointer type, so that the two can be compared.
    EXPECT_EQ(endless.front()->getResultRace(), static_cast<ResultRace*>(race));

    // The same result shown again with another map type adds a piece of another class. The search
    // goes by class, so the endless piece from before does not disturb the count.
    result.mapType = MAPTYPE::Pvp;
    result.score = -10;
    race->showPauseResult(result);
    const auto pvp = m_host.findNodesOfClass<PVPEventResultNode>();
    ASSERT_EQ(pvp.size(), 1u);
    EXPECT_EQ(pvp.front()->getResult().score, -10);
    EXPECT_EQ(pvp.front()->getParent(), race);
}

TEST_F(RaceSceneTest, CoinsFarBehindTheCarAreDeleted)
{
    RaceGameNode* race = startRace({m_carId});
    ASSERT_NE(race, nullptr);
    const float carX = race->getHero()->getPosition().x;
    // A b2BodyDef describes a static body unless told otherwise, so the coin stays where it is put
    // and does not fall while the frames run.
    auto placeCoin = [&](float behind)
    {
        b2BodyDef def;
        def.position = Box2dCompat::toMeters({carX - behind, 3000.0f});
        return eng::RefPtr<BodyNode>(
            race->createLevelObject("coin", race->getWorld()->CreateBody(&def), nullptr));
    };
    // The two coins lie 5 points beyond and 5 points short of the cleanup distance. The references
    // keep both nodes readable after the race has let go of them.
    const eng::RefPtr<BodyNode> far = placeCoin(RaceGameNode::kCoinCleanupDistance + 5.0f);
    const eng::RefPtr<BodyNode> near = placeCoin(RaceGameNode::kCoinCleanupDistance - 5.0f);
    ASSERT_TRUE(far && near);
    m_host.runFrames(2);
    EXPECT_EQ(far->getBody(), nullptr) << "queued in one frame, destroyed in the next";
    EXPECT_NE(near->getBody(), nullptr);
}

namespace
{

/// An obstacle as the race sees it: it counts the race's `removeBodyNode` calls and then
/// has its body removed, as bridges, stones and trees do.
class WatchedNode : public BodyNode
{
public:
    // Reads the body directly, so it may only be called once a body is attached and before that
    // body is destroyed.
    eng::Vec2 getActiveNeedPosition() const override { return Box2dCompat::toPoints(m_body->GetPosition()); }
    void removeBodyNode() override
    {
        // Counted before the body is looked at, so a second request shows up in the count even
        // when the body has already gone.
        ++removals;
        if (m_body)
            m_game->removeB2Body(m_body);
    }

    int removals = 0;
};

} // namespace

/// Races on a flat road (so the cars can be moved along it) with two saved cars.
class RaceCleanUpTest : public RaceSceneTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first: the lines after it use the save and m_carId.
        RaceSceneTest::SetUp();
        CarInfo_DB second = DBHandler::newCarAtMinimum("newcar4");
        ASSERT_TRUE(db()->updateCar(second));
        m_carIds = {m_carId, second.id};
        // The level gets two markers because the races here are started with two cars; more
        // markers than cars would be refused. The file is in place before a test makes its first
        // race.
        testsupport::writeEnciphered(m_dir, "gameLevel/challengeMode_svg/challenge1.svg", flatLevel(2));
    }

    /// The race with its car settled on the road.
    RaceGameNode* startFlatRace()
    {
        // 60 frames give the car a second to drop and come to rest, as the world steps while the
        // guide shows. A null race is handed back as it is, for the test's own ASSERT to report.
        RaceGameNode* race = startRace(m_carIds);
        if (race)
            m_host.runFrames(60);
        return race;
    }

    /// Moves the cars (every dynamic body) along the road until the driven one stands at
    /// `x` (points).
    static void moveCarTo(RaceGameNode* race, float x)
    {
        // One shift is worked out from the driven car and applied to the dynamic bodies alike, so
        // parts joined together keep their distances and the joints are not torn. The waiting car
        // moves along with it. Callers run a frame afterwards, in which the nodes catch up with
        // their bodies.
        const b2Vec2 shift(Box2dCompat::toMeters({x - race->getHero()->getPosition().x, 0.0f}));
        for (b2Body* body = race->getWorld()->GetBodyList(); body; body = body->GetNext())
        {
            // The road and the objects placed by the helpers below are static and stay put, which
            // is what changes their distance to the car. The angle is passed through unchanged.
            if (body->GetType() == b2_dynamicBody)
                body->SetTransform(body->GetPosition() + shift, body->GetAngle());
        }
    }

    /// A level object of `type` made at `at` (points), as the level would.
    static BodyNode* placeObject(RaceGameNode* race, const char* type, const eng::Vec2& at)
    {
        b2BodyDef def;
        def.position = Box2dCompat::toMeters(at);
        return race->createLevelObject(type, race->getWorld()->CreateBody(&def), nullptr);
    }

    static WatchedNode* placeWatched(RaceGameNode* race, float x)
    {
        b2BodyDef def;
        def.position = Box2dCompat::toMeters({x, 1400.0f});
        auto* node = makeBodyNode<WatchedNode>();
        // The object must be added before it is watched: adding it attaches the body, and
        // getActiveNeedPosition on the next line reads that body.
        race->addLevelObject(node, "tree", race->getWorld()->CreateBody(&def));
        race->addWatchNode(node, node->getActiveNeedPosition());
        return node;
    }

    static bool isActivated(RaceGameNode* race, BodyNode* node)
    {
        // Compares node pointers, so it answers for this very object and not for another of the
        // same type.
        const auto& list = race->getActivationList();
        return std::any_of(list.begin(), list.end(),
                           [node](const auto& info) { return info.node.get() == node; });
    }

    // The order of these two members matters. The search paths are built from the directory, so it
    // must exist first, and on destruction the paths are taken back before the directory goes.
    testsupport::TempDir m_dir;
    testsupport::ScopedSearchPaths m_flatPaths{{m_dir.string(), SB_TEST_RESOURCES}};
    std::vector<int> m_carIds;
};

TEST_F(RaceCleanUpTest, PickUpsAndTheCarChangeLeaveAnEffectUntilTheCarIsFarPast)
{
    // Each trigger gives back where its effect belongs.
    auto takePickup = [](const char* type)
    {
        return [type](RaceGameNode* race)
        {
            // 2400 points behind the car is still inside the cleanup distance of 2500, so the
            // effect is not cleared in the frame that shows it, and the car does not touch the
            // object by itself.
            const eng::Vec2 at(race->getHero()->getPosition().x - 2400.0f, 1400.0f);
            placeObject(race, type, at)->touchedByHero();
            return at;
        };
    };
    struct Case
    {
        const char* name;
        std::function<eng::Vec2(RaceGameNode*)> trigger;
        const char* effectClass;
        int z;
    };
    const std::vector<Case> cases = {
        {"coin", takePickup("coin"), PickCoinEffectNode::kClassName, 9},
        {"fuel", takePickup("gas"), PickGasEffectNode::kClassName, 10},
        {"car change",
         [](RaceGameNode* race)
         {
             // Only the request is made here. The effect appears in the next frame at the place
             // where the car stood, which is why the car's position is handed back.
             race->setChangeCarFlag();
             return race->getHero()->getPosition();
         },
         ChangeCarEffectNode::kClassName, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RaceGameNode* race = startFlatRace();
        ASSERT_NE(race, nullptr);
        const eng::Vec2 at = c.trigger(race);
        m_host.runFrames(1);
        ASSERT_EQ(race->getEffects().size(), 1u);
        // The reference keeps the effect alive after it leaves the layer, so its parent can still
        // be read and it can be recognised when it is played again.
        const eng::RefPtr<RaceEffectNode> effect = race->getEffects().front();
        EXPECT_EQ(effect->getName(), c.effectClass);
        EXPECT_EQ(effect->getParent(), race->getWorldLayer());
        EXPECT_EQ(effect->getZOrder(), c.z);
        EXPECT_NEAR(effect->getPosition().x, at.x, 2.0f);
        EXPECT_NEAR(effect->getPosition().y, at.y, 2.0f);
        EXPECT_TRUE(effect->isVisible());

        // 120 frames, or 2 s, are longer than the effects last, so the effect is finished but
        // still in the list.
        m_host.runFrames(120);
        EXPECT_EQ(race->getEffects().size(), 1u) << "one effect per event, kept while the car is near";
        EXPECT_TRUE(effect->isFinished());
        EXPECT_FALSE(effect->isVisible()) << "it ends hidden";

        // The car is placed 2500 - 10 = 2490 points past the effect, just inside the limit; the
        // move after it goes to 2510, just outside.
        moveCarTo(race, effect->getPosition().x + RaceGameNode::kObjectCleanupDistance - 10.0f);
        m_host.runFrames(1);
        EXPECT_EQ(race->getEffects().size(), 1u) << "2490 points behind it stays";
        moveCarTo(race, effect->getPosition().x + RaceGameNode::kObjectCleanupDistance + 10.0f);
        m_host.runFrames(1);
        EXPECT_EQ(effect->getParent(), nullptr) << "2510 points behind it leaves the layer";
        ASSERT_EQ(race->getEffects().size(), 1u) << "and waits for the next of its kind";

        // Only two cars were given, so a second change request has no car to hand over to and
        // would show no effect. The pick-ups go on to the replay.
        if (std::string(c.effectClass) == ChangeCarEffectNode::kClassName)
            continue; // the race's one handover is spent
        // The next pick-up plays it again where it is taken.
        const eng::Vec2 next = c.trigger(race);
        m_host.runFrames(1);
        ASSERT_EQ(race->getEffects().size(), 1u);
        EXPECT_EQ(race->getEffects().front(), effect);
        EXPECT_EQ(effect->getParent(), race->getWorldLayer());
        EXPECT_EQ(effect->getZOrder(), c.z);
        EXPECT_NEAR(effect->getPosition().x, next.x, 2.0f);
        EXPECT_TRUE(effect->isVisible());
        // Played again, it is cleaned up again once the car is far past.
        m_host.runFrames(120);
        moveCarTo(race, effect->getPosition().x + RaceGameNode::kObjectCleanupDistance + 10.0f);
        m_host.runFrames(1);
        EXPECT_EQ(effect->getParent(), nullptr) << "a replayed effect leaves the layer behind the car too";
        EXPECT_EQ(race->getEffects().size(), 1u);
    }
}

TEST_F(RaceCleanUpTest, CoinFiguresTakenOffTheRoadServeTheNextCoinsWithTheirOwnValue)
{
    RaceGameNode* race = startFlatRace();
    ASSERT_NE(race, nullptr);
    const float x = race->getHero()->getPosition().x;
    // The race is a parameter here because the last part of the test places a coin in a second
    // race.
    auto placeCoinIn = [](RaceGameNode* in, float at, int value) {
        const BodyNodeParameters parameters = {{"value", std::to_string(value)}};
        b2BodyDef def;
        def.position = Box2dCompat::toMeters({at, 1400.0f});
        return static_cast<CoinNode*>(in->createLevelObject("coin", in->getWorld()->CreateBody(&def), &parameters));
    };
    auto placeCoin = [&](float at, int value) { return placeCoinIn(race, at, value); };
    auto shown = [](CoinNode* coin) {
        auto* figure = dynamic_cast<CoinSprite*>(coin->getCoinFigure());
        // A coin without a figure, or with one of another class, gives "(none)", so a check fails
        // with readable text instead of reading through a null pointer.
        return figure && figure->m_pCountLabel ? figure->m_pCountLabel->getString() : std::string("(none)");
    };

    CoinNode* first = placeCoin(x - 100.0f, 5);
    const eng::RefPtr<eng::Node> figure = first->getCoinFigure();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(shown(first), "5");
    first->touchedByHero();
    m_host.runFrames(1);
    EXPECT_EQ(figure->getParent(), nullptr) << "a taken coin's figure leaves the road";
    // At least one rather than exactly one, since the pool may hold further figures besides the
    // returned one.
    EXPECT_GE(race->getPieceKit().getPooledCoinFigureCount(), 1u);

    // Noted before the second coin is placed, so an unchanged number later proves that its figure
    // was reused and not built.
    const size_t made = race->getPieceKit().getMadeCoinFigureCount();
    CoinNode* second = placeCoin(x - 300.0f, 20);
    EXPECT_EQ(second->getCoinFigure(), figure.get()) << "the next coin takes the figure back";
    EXPECT_EQ(shown(second), "20") << "with its own value";
    EXPECT_EQ(figure->getParent(), race->getWorldLayer());
    EXPECT_EQ(figure->getPosition(), second->getCoinPosition());
    EXPECT_TRUE(figure->isVisible());
    EXPECT_EQ(race->getPieceKit().getMadeCoinFigureCount(), made) << "nothing read for it";

    // Each coin placed takes one figure, so the pool runs dry. The limit of 100 ends the loop
    // should the count never reach 0, and the coins stand 10 points apart, further and further
    // behind the car.
    for (int i = 0; race->getPieceKit().getPooledCoinFigureCount() > 0 && i < 100; ++i)
        placeCoin(x - 400.0f - 10.0f * static_cast<float>(i), 1); // empty the pool
    CoinNode* third = placeCoin(x - 500.0f, 3);
    EXPECT_NE(third->getCoinFigure(), figure.get()) << "a figure on the road is never handed out twice";
    EXPECT_EQ(shown(third), "3");
    // The coins that emptied the pool did not add to the count, so exactly one figure more than
    // before was built, the one for the third coin.
    EXPECT_EQ(race->getPieceKit().getMadeCoinFigureCount(), made + 1);

    // The next race starts with a pool of its own, whatever the last one left standing.
    second->touchedByHero();
    // Returns the figure to the old race's pool, so that it would be on offer if the two races
    // shared one.
    m_host.runFrames(1);
    ASSERT_EQ(figure->getParent(), nullptr);
    RaceGameNode* next = startFlatRace();
    ASSERT_NE(next, nullptr);
    CoinNode* fresh = placeCoinIn(next, next->getHero()->getPosition().x - 100.0f, 7);
    // The test still holds the old figure, so its memory cannot have been reused for a new one.
    // Different pointers therefore really mean different figures.
    EXPECT_NE(fresh->getCoinFigure(), figure.get()) << "no figure passes from one race to the next";
    EXPECT_EQ(shown(fresh), "7");
}

TEST_F(RaceCleanUpTest, AnEffectWhoseFileCannotBeReadIsLeftOut)
{
    // The cut-off text is written before the race is made, because the race reads its effect files
    // at that point and would not notice a later change.
    testsupport::writeFile(m_dir / PickCoinEffectNode::kSceneFile, "{ \"format\": ");
    RaceGameNode* race = startFlatRace();
    ASSERT_NE(race, nullptr);
    // The capture begins after the race was made, so the message checked below is one written when
    // the coin is taken.
    testsupport::LogCapture log;
    const float x = race->getHero()->getPosition().x;
    auto* coin = static_cast<CoinNode*>(placeObject(race, "coin", {x - 100.0f, 1400.0f}));
    coin->setCoinValue(5);
    coin->touchedByHero();
    placeObject(race, "gas", {x - 200.0f, 1400.0f})->touchedByHero();
    m_host.runFrames(2);
    EXPECT_TRUE(log.saw("PickCoinEffectNode: effect/eatcoin_effect.ccbi could not be read"))
        << testing::PrintToString(log.lines());
    ASSERT_EQ(race->getEffects().size(), 1u) << "only the fuel effect shows";
    EXPECT_EQ(race->getEffects().front()->getName(), PickGasEffectNode::kClassName);
    EXPECT_EQ(race->getRaceCoins(), 5) << "the coin still counts";
    EXPECT_EQ(race->getRaceState(), RaceGameNode::kRunning);
}

TEST_F(RaceCleanUpTest, AFinishedEffectPlaysAgainAsANewOneWould)
{
    RaceGameNode* race = startFlatRace();
    ASSERT_NE(race, nullptr);
    const float x = race->getHero()->getPosition().x;
    auto takeCoin = [&](float at) { placeObject(race, "coin", {at, 1400.0f})->touchedByHero(); };
    // What a frame shows of an effect's parts, in drawing order.
    auto picture = [](const eng::Node* effect)
    {
        // Each part becomes one line of text with its name, position, scale, opacity and
        // visibility. Two runs can then be compared frame by frame, and a difference prints in
        // readable form.
        std::vector<std::string> parts;
        for (const eng::Node* child : effect->getChildren())
            parts.push_back(child->getName() + " " + testing::PrintToString(child->getPosition().x) + "," +
                            testing::PrintToString(child->getPosition().y) + " " +
                            testing::PrintToString(child->getScaleX()) + " " +
                            std::to_string(child->getOpacity()) + " " + (child->isVisible() ? "shown" : "hidden"));
        return parts;
    };

    takeCoin(x - 100.0f);
    m_host.runFrames(1);
    ASSERT_EQ(race->getEffects().size(), 1u);
    const eng::RefPtr<RaceEffectNode> first = race->getEffects().front();
    // The first picture is taken one frame after the pick-up, followed by 60 more, 61 in all. The
    // replay is recorded in the same way, so equal indexes mean the same moment of the effect.
    std::vector<std::vector<std::string>> fresh{picture(first.get())};
    for (int i = 0; i < 60; ++i)
    {
        m_host.runFrames(1);
        fresh.push_back(picture(first.get()));
    }
    // The effect has to be finished before the next coin is taken; one that is still playing is
    // not reused, as the end of the test shows.
    ASSERT_TRUE(first->isFinished());

    // Taken at another place on purpose: the effect itself must move to the new coin, while the
    // positions of its parts, relative to it, stay the same.
    takeCoin(x - 300.0f);
    m_host.runFrames(1);
    ASSERT_EQ(race->getEffects().size(), 1u) << "the finished effect serves the next coin";
    EXPECT_EQ(race->getEffects().front(), first);
    EXPECT_FALSE(first->isFinished());
    EXPECT_TRUE(first->isVisible());
    EXPECT_NEAR(first->getPosition().x, x - 300.0f, 2.0f);
    EXPECT_EQ(first->getParent(), race->getWorldLayer());
    std::vector<std::vector<std::string>> replayed{picture(first.get())};
    for (int i = 0; i < 60; ++i)
    {
        m_host.runFrames(1);
        replayed.push_back(picture(first.get()));
    }
    ASSERT_EQ(replayed.size(), fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i)
        EXPECT_EQ(replayed[i], fresh[i]) << "frame " << i << ": the same parts, the sparks back in place";
    EXPECT_TRUE(first->isFinished());

    // While one plays, the next coin gets an effect of its own.
    takeCoin(x - 500.0f);
    // One frame starts the finished effect again for this coin. The next coin is taken while it
    // plays, so a second effect has to be made and the count becomes 2.
    m_host.runFrames(1);
    takeCoin(x - 700.0f);
    m_host.runFrames(1);
    EXPECT_EQ(race->getEffects().size(), 2u);
}

TEST_F(RaceCleanUpTest, TheRaceReadsItsPiecesAndDecodesItsSoundsWhenMade)
{
    RaceGameNode* race = startFlatRace();
    ASSERT_NE(race, nullptr);
    // The sounds are checked straight after the start, before a pick-up or a crash could have
    // caused them to load.
    for (const char* sound : {SoundPaths::kUseCoin, SoundPaths::kDrinkPower, SoundPaths::kFlagCrack,
                              SoundPaths::kTreeCrack, SoundPaths::kEngineMotor})
        EXPECT_TRUE(eng::AudioEngine::getInstance()->isEffectLoaded(sound)) << sound;
    // Files broken after the start change nothing: the race read them before its frames.
    for (const char* file : {PickCoinEffectNode::kSceneFile, PickGasEffectNode::kSceneFile,
                             ChangeCarEffectNode::kSceneFile, CoinSprite::kSceneFile})
        testsupport::writeFile(m_dir / file, "{ \"format\": ");
    testsupport::LogCapture log;
    const float x = race->getHero()->getPosition().x;
    placeObject(race, "coin", {x - 100.0f, 1400.0f})->touchedByHero();
    placeObject(race, "gas", {x - 200.0f, 1400.0f})->touchedByHero();
    m_host.runFrames(1);
    race->setChangeCarFlag();
    m_host.runFrames(1);
    // One coin, one fuel and one car change make three effects, although their files are
    // unreadable by now.
    EXPECT_EQ(race->getEffects().size(), 3u) << testing::PrintToString(log.lines());
    EXPECT_FALSE(log.saw("could not be read")) << testing::PrintToString(log.lines());
}

TEST_F(RaceCleanUpTest, WatchedObstaclesFarBehindTheCarGo)
{
    RaceGameNode* race = startFlatRace();
    ASSERT_NE(race, nullptr);
    const float x = race->getHero()->getPosition().x;
    // The two nodes stand 2510 and 2490 points behind the car, 10 points on either side of the
    // cleanup distance.
    const eng::RefPtr<WatchedNode> far = placeWatched(race, x - RaceGameNode::kObjectCleanupDistance - 10.0f);
    const eng::RefPtr<WatchedNode> near =
        placeWatched(race, x - RaceGameNode::kObjectCleanupDistance + 10.0f);
    ASSERT_TRUE(isActivated(race, far.get()) && isActivated(race, near.get()));
    ASSERT_EQ(race->getWatchList().size(), 2u);

    // In one frame the far node is asked to remove itself and leaves both the watch list and the
    // activation list. Its body is only queued then and goes in the frame after.
    m_host.runFrames(1);
    EXPECT_EQ(far->removals, 1);
    EXPECT_FALSE(isActivated(race, far.get()));
    ASSERT_EQ(race->getWatchList().size(), 1u);
    EXPECT_EQ(race->getWatchList().front().node.get(), near.get());
    EXPECT_EQ(near->removals, 0);
    EXPECT_TRUE(isActivated(race, near.get()));
    m_host.runFrames(1);
    EXPECT_EQ(far->getBody(), nullptr) << "its body went with the next frame's removals";
    EXPECT_EQ(far->removals, 1) << "asked once";
    EXPECT_NE(near->getBody(), nullptr);

    // Moving on by 30 points puts the near node 2490 + 30 = 2520 points behind, past the limit of
    // 2500.
    moveCarTo(race, race->getHero()->getPosition().x + 30.0f);
    m_host.runFrames(1);
    EXPECT_EQ(near->removals, 1);
    EXPECT_TRUE(race->getWatchList().empty());
    EXPECT_FALSE(isActivated(race, near.get()));
}

TEST_F(RaceCleanUpTest, TheEndOfTheRaceLetsItsObjectsGoBeforeTheWorld)
{
    // The test holds its own reference, so it decides when the race is destroyed, after the scene
    // has already gone.
    eng::RefPtr<RaceGameNode> race = startFlatRace();
    ASSERT_NE(race, nullptr);
    const float x = race->getHero()->getPosition().x;
    // Placed ahead of the car, so the cleanup by distance never applies and the one removal
    // counted at the end can only come from the race ending.
    const eng::RefPtr<WatchedNode> watched = placeWatched(race.get(), x + 1000.0f);
    const eng::RefPtr<BodyNode> coin = placeObject(race.get(), "coin", {x + 1200.0f, 1400.0f});
    placeObject(race.get(), "gas", {x - 100.0f, 1400.0f})->touchedByHero();
    const eng::RefPtr<eng::Node> sign = eng::Node::create();
    race->getWorldLayer()->addChild(sign.get());
    // The sign is a plain node without a body, added to the layer first and then registered, to
    // cover what the race keeps besides its level objects.
    race->addCheckPointImageInfo(sign.get(), {x + 1500.0f, 900.0f});
    m_host.runFrames(1);
    ASSERT_EQ(race->getEffects().size(), 1u);
    const eng::RefPtr<RaceEffectNode> effect = race->getEffects().front();

    // An empty scene takes the race's place. The frame carries out the switch and the drain drops
    // references waiting in the pool, so that only the test's own remains.
    m_host.runScene(eng::Scene::create());
    m_host.runFrames(1);
    eng::ReleasePool::getInstance()->drain();
    ASSERT_EQ(race->getReferenceCount(), 1u) << "only the test holds the race now";
    // Drops the last reference, so the race and its world are destroyed here. The test still holds
    // the nodes, so the checks below see what the race did to them on its way out.
    race = nullptr;

    EXPECT_EQ(watched->removals, 1);
    EXPECT_EQ(watched->getBody(), nullptr) << "no object keeps a body of the destroyed world";
    EXPECT_EQ(coin->getBody(), nullptr);
    EXPECT_EQ(effect->getParent(), nullptr);
    EXPECT_EQ(sign->getParent(), nullptr);
    // The objects go after the world: their own clean-up must not reach it (ASan checks).
}
