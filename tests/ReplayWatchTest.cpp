// Watching a recorded run on its own: on the test host the screen plays a run the race
// recorded, follows its car and ends after it; with the real program --watch plays a file
// and --frames-dir writes the drawn frames.

#include "core/Director.h"
#include "level/StoneNode.h"
#include "node/Label.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "race/AutoDriver.h"
#include "race/RaceGameNode.h"
#include "replay/ReplayWatchLayer.h"
#include "scene/PlayUILayer.h"

#include "Options.h"
#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Adds nothing to RaceFixture, which supplies m_host and m_carId. The tests that need no race are
// plain TESTs under other names and skip its setup.
class ReplayWatchTest : public testsupport::RaceFixture<>
{
};

// The run is recorded by a real race and replayed from memory, so recording and playback are
// checked against each other without a file between them.
TEST_F(ReplayWatchTest, PlaysARecordedRunFollowingItsCarAndEndsAfterIt)
{
    // Ten seconds of a race, recorded as the race records.
    RaceGameNode* race = testsupport::startRace(m_host, "challenge1", {m_carId});
    ASSERT_NE(race, nullptr);
    race->setAutoDriver(std::make_unique<AutoDriver>());
    // 60 * 14 is 840 frames, 14 seconds at 60 frames a second. The check below asks only for more
    // than 5 recorded seconds, so the recording may be shorter than the time run.
    m_host.runFrames(60 * 14);
    // The recording is kept in a local of its own before the scene is left, because the race
    // pointer is not used after leaveScene().
    TURVELO::CTurveloRepObj run = race->getReplay().getRecording();
    testsupport::leaveScene(m_host);
    ASSERT_GT(run.getDuration(), 5.0f);
    const float duration = run.getDuration();

    ReplayWatchLayer* watch = ReplayWatchLayer::create(run);
    ASSERT_NE(watch, nullptr);
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(watch);
    m_host.runScene(scene);
    CRepPlayer* player = watch->getPlayer();
    // Both are needed before the loop starts, as it reaches through the player and its picture on
    // each frame.
    ASSERT_TRUE(player && player->getShownPicture());
    ASSERT_NE(watch->getHud(), nullptr);
    EXPECT_TRUE(watch->getHud()->m_pGhostFlag->isVisible());
    const PlayUILayer* hud = watch->getHud();
    for (const eng::Node* control : std::initializer_list<const eng::Node*>{
             hud->m_pBrake.get(), hud->m_pAccelerator.get(), hud->m_pGasProgressContainer.get(), hud->m_pBestLabel.get(),
             hud->getChildByName("fuelFrame"), hud->getChildByName("bestCaption")})
    {
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->isVisible()) << "nobody drives a watched run";
    }

    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    // Taken before the watch has run a frame, as the base for the distance check after the end.
    eng::Vec2 start;
    ASSERT_TRUE(player->getCarPosition(start));
    int frames = 0;
    // The limit of 1800 frames, 30 seconds, turns a watch that never ends into a failed isOver()
    // check instead of an endless test.
    while (!watch->isOver() && frames < 60 * 30)
    {
        m_host.runFrames(1);
        ++frames;
        // The camera keeps the car on the screen.
        const eng::Node* body = player->getShownPicture()->getPart(CRepPlayer::kMainPart);
        // The car body's position is given in its parent's space, so the parent must do the
        // conversion; asking the body itself would count its own offset twice.
        const eng::Vec2 onScreen = body->getParent()->convertToWorldSpace(body->getPosition());
        ASSERT_GT(onScreen.x, 0.0f) << "frame " << frames;
        ASSERT_LT(onScreen.x, visible.width) << "frame " << frames;
    }
    ASSERT_TRUE(watch->isOver());
    // The clock moves in whole frames, so the end can overshoot the exact sum. Two frames, about
    // 0.033 seconds, are allowed for that.
    EXPECT_NEAR(watch->getWatchTime(), duration + ReplayWatchLayer::kEndHold, 2.0f / 60.0f);
    eng::Vec2 end;
    ASSERT_TRUE(player->getCarPosition(end));
    EXPECT_GT(end.x - start.x, 400.0f) << "the car drove on";
    EXPECT_TRUE(eng::Director::getInstance()->isEnding()) << "the watch ends the program";
    // The host can still be stepped after the program was told to end; half a second more shows
    // that neither the car nor the clock moves again.
    m_host.runFrames(30);
    eng::Vec2 after;
    ASSERT_TRUE(player->getCarPosition(after));
    EXPECT_EQ(after, end) << "the car stands after the run";
    EXPECT_NEAR(watch->getWatchTime(), duration + ReplayWatchLayer::kEndHold, 2.0f / 60.0f) << "the clock stopped";
}

namespace
{
// Counts by dynamic_cast, so classes derived from StoneNode count too. root must not be null.
int stonesIn(eng::Node* root)
{
    int stones = 0;
    root->walk([&](eng::Node* node) { stones += dynamic_cast<StoneNode*>(node) ? 1 : 0; });
    return stones;
}
} // namespace

// Compares the highest number of stones seen at once in the race and in the watch, not frame by
// frame, so the two need not be in step.
TEST_F(ReplayWatchTest, TheWatchedGroundHasTheStonesTheRaceHad)
{
    RaceGameNode* race = testsupport::startRace(m_host, "challenge2", {m_carId});
    ASSERT_NE(race, nullptr);
    race->setAutoDriver(std::make_unique<AutoDriver>());
    int raced = 0; // the most stones on the ground at once
    for (int frame = 0; frame < 60 * 45; ++frame) // past the level's first stone fall
    {
        m_host.runFrames(1);
        // Sampled after each frame, since one count at the end would miss stones that had already
        // gone.
        raced = std::max(raced, stonesIn(eng::Director::getInstance()->getRunningScene()));
    }
    TURVELO::CTurveloRepObj run = race->getReplay().getRecording();
    testsupport::leaveScene(m_host);
    // Without this, a level that laid no stones would pass the final comparison as 0 == 0.
    ASSERT_GT(raced, 0) << "the level's ground lays stones";

    ReplayWatchLayer* watch = ReplayWatchLayer::create(run);
    ASSERT_NE(watch, nullptr);
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(watch);
    m_host.runScene(scene);
    int watched = 0;
    // The 60 second limit leaves room for the 45 seconds raced plus the hold at the end.
    for (int frame = 0; frame < 60 * 60 && !watch->isOver(); ++frame)
    {
        m_host.runFrames(1);
        watched = std::max(watched, stonesIn(scene));
    }
    EXPECT_EQ(watched, raced);
}

TEST(ReplayWatchOptions, WatchAndFramesDirAreRead)
{
    std::string error;
    const auto options = parseOptions({"--watch", "run.rep", "--frames-dir", "out"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->watch, "run.rep");
    EXPECT_EQ(options->framesDir, "out");
    // Three refusals: a watch together with a race, an option whose value is left out, and a
    // frames folder with an empty name.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--watch", "run.rep", "--race", "challenge1"},
                                                {"--watch"},
                                                {"--frames-dir", ""}})
        EXPECT_FALSE(parseOptions(bad, error)) << testing::PrintToString(bad);
}

TEST(ReplayWatchProgram, WatchesAFileAndWritesItsFrames)
{
    testsupport::TempDir dir;
    const std::string run = std::string(SB_SOURCE_RESOURCES) + "/../fuzz/corpus/fuzz_replay/challenge1-first-second.rep";
    ASSERT_TRUE(std::filesystem::exists(run));
    // The paths are quoted so that a folder with spaces in its name stays one argument.
    const testsupport::RunResult watched =
        testsupport::runGame("--headless --fixed-dt --frames 40 --watch \"" + run + "\" --frames-dir \"" +
                             (dir / "frames").string() + "\" --writable \"" + (dir / "save").string() + "\"");
    ASSERT_EQ(watched.exitCode, 0) << watched.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "frames" / "frame-000001.png")) << watched.output;
    // The empty braces become the end iterator, so this counts the folder's entries. Of the 40
    // frames run, between 11 and 39 must have been written.
    const auto count = std::distance(std::filesystem::directory_iterator(dir / "frames"), {});
    EXPECT_GT(count, 10);
    EXPECT_LT(count, 40) << "the start-up screens are not part of the video";

    testsupport::writeFile(dir / "bad.rep", std::string("not a replay"));
    const testsupport::RunResult bad = testsupport::runGame("--headless --fixed-dt --frames 100 --watch \"" +
                                                            (dir / "bad.rep").string() + "\" --writable \"" +
                                                            (dir / "save").string() + "\"");
    EXPECT_EQ(bad.exitCode, 1) << bad.output;
    EXPECT_NE(bad.output.find("cannot watch"), std::string::npos) << bad.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "bad.rep")) << "a watched file is only read";
}
