// Replays in the race on the test host: a challenge race records its run and saves it at a
// new best, the next race races it as a ghost, a relay's ghost changes car at the station,
// endless maps keep nothing, and a ghost file that does not read leaves a race without one.
// The ghost's posing between samples is checked on a plain layer.

#include "data/GameUtil.h"
#include "net/DownloadReplay.h"
#include "net/HttpClient.h"
#include "net/PVPEventMatchInfo.h"
#include "node/Layer.h"
#include "race/AutoDriver.h"
#include "race/RaceGameNode.h"
#include "race/RaceOutcome.h"
#include "replay/RaceReplay.h"
#include "replay/RepPlayer.h"
#include "save/DBHandler.h"
#include "scene/PlayUILayer.h"
#include "vehicle/HeroCar.h"

#include "support/GameSetup.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using TURVELO::CTurveloRepObj;
using TURVELO::POSANGLE;
using TURVELO::REP_POS_SEQUENCE;

namespace
{

constexpr float kFrame = 1.0f / 60.0f;

/// The pose a run gives `part` at race time `t`, interpolated as the ghost does; false when
/// `t` lies outside the run.
bool recordedPose(const CTurveloRepObj& run, const std::string& part, float t, POSANGLE& pose)
{
    const std::vector<REP_POS_SEQUENCE>& samples = run.getSamples();
    for (size_t i = 0; i + 1 < samples.size(); ++i)
    {
        const REP_POS_SEQUENCE& a = samples[i];
        const REP_POS_SEQUENCE& b = samples[i + 1];
        if (t < a.time || t > b.time || !a.poses.count(part) || !b.poses.count(part))
            continue;
        const float u = (t - a.time) / (b.time - a.time);
        pose.position = a.poses.at(part).position * (1.0f - u) + b.poses.at(part).position * u;
        pose.angle = (1.0f - u) * a.poses.at(part).angle + u * b.poses.at(part).angle;
        return true;
    }
    return false;
}

std::vector<uint8_t> bytesOf(const CTurveloRepObj& run)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(run.serialize(bytes, error)) << error;
    return bytes;
}

} // namespace

class ReplayRaceTest : public testsupport::RaceFixture<>
{
protected:
    void TearDown() override
    {
        RaceOutcome::setResultObserver(nullptr);
        RaceGameNode::setRunSeed(std::nullopt);
        RaceFixture::TearDown();
    }

    std::filesystem::path writable(const std::string& name) const { return m_host.getWritablePath() + name; }

    /// Starts a race under the unattended driver; null when none was made.
    RaceGameNode* start(const std::string& mapKey, const std::vector<int>& carIds)
    {
        RaceGameNode* race = testsupport::startRace(m_host, mapKey, carIds);
        if (race)
            race->setAutoDriver(std::make_unique<AutoDriver>());
        return race;
    }

    /// Runs frames until the race's result comes, calling `each` after every frame; false
    /// when it does not come within `frames`.
    template <class Each> bool driveToResult(RaceGameNode* race, int frames, Each each)
    {
        bool over = false;
        RaceOutcome::setResultObserver([&](const RaceResultRecord& record) {
            over = true;
            m_lastResult = record;
        });
        for (int frame = 0; frame < frames && !over; ++frame)
        {
            m_host.runFrames(1);
            each(race);
        }
        RaceOutcome::setResultObserver(nullptr);
        return over;
    }
    bool driveToResult(RaceGameNode* race, int frames = 60 * 400)
    {
        return driveToResult(race, frames, [](RaceGameNode*) {});
    }

    /// A second car for relays, and `mapKey` unlocked so a best run is kept.
    int addCar(const std::string& carKey)
    {
        CarInfo_DB car = DBHandler::newCarAtMinimum(carKey);
        EXPECT_TRUE(db()->updateCar(car));
        return car.id;
    }
    void unlock(const std::string& mapKey)
    {
        MapInfo_DB map;
        map.key = mapKey;
        EXPECT_TRUE(db()->updateMap(map));
    }

    RaceResultRecord m_lastResult; // of the last race driveToResult saw end
};

TEST_F(ReplayRaceTest, TheFirstRaceSavesItsRunAndTheNextRacesItsGhost)
{
    RaceGameNode::setRunSeed(1); // both races lay their coins alike
    // The first race on a fresh save: no run to race yet.
    RaceGameNode* first = start("challenge1", {m_carId});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->getReplay().getGhost(), nullptr);
    EXPECT_FALSE(first->getReplay().getGhost()->isLoaded());
    EXPECT_FALSE(first->getHud()->m_pGhostFlag->isVisible());
    // Each sample is the car as drawn in the frame it was taken.
    size_t seen = 0;
    int mismatches = 0;
    ASSERT_TRUE(driveToResult(first, 60 * 400, [&](RaceGameNode* race) {
        const std::vector<REP_POS_SEQUENCE>& taken = race->getReplay().getRecording().getSamples();
        if (taken.size() == seen || !race->getHero())
            return;
        seen = taken.size();
        const eng::Node* drawn = race->getHero()->getCarPicture()->getPart(CRepPlayer::kMainPart);
        const POSANGLE& pose = taken.back().poses.at(CRepPlayer::kMainPart);
        mismatches += pose.position != drawn->getPosition() || pose.angle != drawn->getRotation();
        EXPECT_EQ(taken.back().time, race->getRaceTime());
    }));
    EXPECT_EQ(mismatches, 0);

    // The run went to challenge1.rep with the race's best distance, and reads back as recorded.
    const CTurveloRepObj& recorded = first->getReplay().getRecording();
    ASSERT_TRUE(std::filesystem::exists(writable("challenge1.rep")));
    EXPECT_EQ(testsupport::readBytes(writable("challenge1.rep")), bytesOf(recorded));
    EXPECT_EQ(recorded.getMapKey(), "challenge1");
    ASSERT_EQ(recorded.getCarChanges().size(), 1u);
    EXPECT_EQ(recorded.getCarChanges()[0].carKey, testsupport::kStarterCarKey);
    EXPECT_EQ(recorded.getCarChanges()[0].time, 0.0f);
    const std::vector<std::string>& parts = recorded.getCarComponents().at(0).names;
    EXPECT_NE(std::find(parts.begin(), parts.end(), "carBody"), parts.end());
    EXPECT_EQ(std::find(parts.begin(), parts.end(), "ignore"), parts.end());

    // Sampled from the first frame the clock ran, every eighth frame of race time after.
    const std::vector<REP_POS_SEQUENCE>& samples = recorded.getSamples();
    ASSERT_GT(samples.size(), 100u);
    EXPECT_NEAR(samples.front().time, kFrame, 1e-4f);
    for (size_t i = 1; i < samples.size(); ++i)
        ASSERT_NEAR(samples[i].time - samples[i - 1].time, 8 * kFrame, 1e-3f) << "sample " << i;
    EXPECT_NEAR(recorded.getDuration(), first->getRaceTime(), 8 * kFrame);
    const std::vector<uint8_t> firstRun = testsupport::readBytes(writable("challenge1.rep"));
    CTurveloRepObj saved;
    ASSERT_TRUE(saved.read(writable("challenge1.rep").string()));
    testsupport::leaveScene(m_host);

    // The second race shows the ghost below the car, translucent, its marker on the road bar.
    RaceGameNode* second = start("challenge1", {m_carId});
    ASSERT_NE(second, nullptr);
    const CRepPlayer* ghost = second->getReplay().getGhost();
    ASSERT_TRUE(ghost && ghost->isLoaded());
    CarCCBNode* picture = ghost->getPicture(testsupport::kStarterCarKey);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getParent(), second->getWorldLayer());
    EXPECT_EQ(picture->getZOrder(), CRepPlayer::kGhostZ);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_TRUE(second->getHud()->m_pGhostFlag->isVisible());
    for (const auto& [name, part] : picture->getParts())
        EXPECT_EQ(part->getOpacity(), CRepPlayer::kGhostOpacity) << name;

    // At every running frame the ghost stands where the first run's samples put it at that
    // race time.
    eng::Node* body = picture->getPart(CRepPlayer::kMainPart);
    ASSERT_NE(body, nullptr);
    int checked = 0;
    float lastMarkerX = second->getHud()->m_pGhostFlag->getPositionX();
    bool markerMoved = false;
    const bool over = driveToResult(second, 60 * 400, [&](RaceGameNode* race) {
        const float t = race->getRaceTime();
        POSANGLE want;
        if (race->getRaceState() != RaceGameNode::kRunning || t <= 0.0f || !recordedPose(saved, "carBody", t, want))
            return;
        ++checked;
        EXPECT_NEAR(body->getPositionX(), want.position.x, 0.01f) << "t " << t;
        EXPECT_NEAR(body->getPositionY(), want.position.y, 0.01f) << "t " << t;
        EXPECT_NEAR(body->getRotation(), want.angle, 0.01f) << "t " << t;
        const float markerX = race->getHud()->m_pGhostFlag->getPositionX();
        markerMoved = markerMoved || markerX != lastMarkerX;
        lastMarkerX = markerX;
    });
    EXPECT_TRUE(over);
    EXPECT_GT(checked, 1000);
    EXPECT_TRUE(markerMoved) << "the ghost's marker runs along the road bar";
    // The same distance is no new best: the first run stays.
    EXPECT_EQ(testsupport::readBytes(writable("challenge1.rep")), firstRun);
}

TEST_F(ReplayRaceTest, UnderARunSeedTheSameRaceTwiceInOneProcessEndsAlike)
{
    // The seed starts each race's draws afresh (coin groups; stone shapes on challenge3,
    // which also hands over to a second car), so the second race, racing the first one's
    // ghost, lays out and drives exactly as the first did.
    RaceGameNode::setRunSeed(5);
    for (const char* mapKey : {"challenge1", "challenge3"})
    {
        SCOPED_TRACE(mapKey);
        unlock(mapKey);
        std::string lines[2];
        for (std::string& line : lines)
        {
            RaceGameNode* race = start(mapKey, {m_carId, m_carId});
            ASSERT_NE(race, nullptr);
            ASSERT_TRUE(driveToResult(race));
            line = RaceOutcome::resultJson(m_lastResult);
            testsupport::leaveScene(m_host);
        }
        EXPECT_EQ(lines[0], lines[1]);
    }
}

TEST_F(ReplayRaceTest, ARelaysGhostChangesCarAtTheStation)
{
    unlock("challenge3");
    const int second = addCar("newcar1");
    RaceGameNode* race = start("challenge3", {m_carId, second});
    ASSERT_NE(race, nullptr);
    ASSERT_TRUE(driveToResult(race));
    const CTurveloRepObj run = race->getReplay().getRecording();
    ASSERT_EQ(run.getCarChanges().size(), 2u) << "the second leg was driven";
    EXPECT_EQ(run.getAllCarKeys(), (std::vector<std::string>{testsupport::kStarterCarKey, "newcar1"}));
    const float change = run.getCarChanges()[1].time;
    EXPECT_GT(change, 1.0f);
    // Each sample holds exactly the parts of its car, even while the first hands over.
    for (const REP_POS_SEQUENCE& s : run.getSamples())
        ASSERT_EQ(s.poses.size(), run.getDistinctNameCounts()[run.carIndexAt(s.time, true)]) << s.time;
    CTurveloRepObj saved;
    ASSERT_TRUE(saved.read(writable("challenge3.rep").string()));
    EXPECT_EQ(bytesOf(saved), bytesOf(run));
    testsupport::leaveScene(m_host);

    RaceGameNode* again = start("challenge3", {m_carId, second});
    ASSERT_NE(again, nullptr);
    const CRepPlayer* ghost = again->getReplay().getGhost();
    ASSERT_TRUE(ghost && ghost->isLoaded());
    CarCCBNode* leg1 = ghost->getPicture(testsupport::kStarterCarKey);
    CarCCBNode* leg2 = ghost->getPicture("newcar1");
    ASSERT_TRUE(leg1 && leg2);
    bool sawLeg1 = false;
    bool sawLeg2 = false;
    driveToResult(again, 60 * 400, [&](RaceGameNode* r) {
        if (r->getRaceState() != RaceGameNode::kRunning)
            return;
        const bool afterChange = r->getRaceTime() > change;
        ASSERT_EQ(leg1->isVisible(), !afterChange) << "t " << r->getRaceTime();
        ASSERT_EQ(leg2->isVisible(), afterChange) << "t " << r->getRaceTime();
        (afterChange ? sawLeg2 : sawLeg1) = true;
    });
    EXPECT_TRUE(sawLeg1 && sawLeg2);
}

TEST_F(ReplayRaceTest, AnEndlessMapNeitherRecordsNorRacesAGhost)
{
    // Even a run stored under its name is not raced.
    ASSERT_TRUE(testsupport::startRace(m_host, "challenge1", {m_carId}));
    testsupport::leaveScene(m_host);
    unlock("endless1");
    RaceGameNode* race = start("endless1", {m_carId});
    ASSERT_NE(race, nullptr);
    m_host.runFrames(60 * 20);
    ASSERT_GT(race->getRaceTime(), 5.0f);
    EXPECT_FALSE(race->getReplay().isRecording());
    EXPECT_EQ(race->getReplay().getGhost(), nullptr);
    EXPECT_TRUE(race->getReplay().getRecording().getSamples().empty());
    EXPECT_TRUE(race->getReplay().getRecording().getCarChanges().empty());
    race->save();
    EXPECT_FALSE(std::filesystem::exists(writable("endless1.rep")));
}

TEST_F(ReplayRaceTest, AGhostFileThatDoesNotReadLeavesTheRaceWithoutAGhost)
{
    // A run cut short, as a download or a full disk would leave it.
    RaceGameNode* first = start("challenge1", {m_carId});
    ASSERT_NE(first, nullptr);
    m_host.runFrames(60 * 15);
    std::vector<uint8_t> bytes = bytesOf(first->getReplay().getRecording());
    testsupport::leaveScene(m_host);
    bytes.resize(bytes.size() - 5);
    testsupport::writeFile(writable("challenge1.rep"), bytes);

    testsupport::LogCapture log;
    RaceGameNode* race = start("challenge1", {m_carId});
    ASSERT_NE(race, nullptr);
    EXPECT_TRUE(log.saw("read repFile error!"));
    EXPECT_FALSE(race->getReplay().getGhost()->isLoaded());
    EXPECT_EQ(race->getReplay().getGhost()->getShownPicture(), nullptr);
    EXPECT_FALSE(race->getHud()->m_pGhostFlag->isVisible());
    EXPECT_FALSE(std::filesystem::exists(writable("challenge1.rep")));
    m_host.runFrames(60 * 10);
    EXPECT_GT(race->getRaceTime(), 2.0f) << "the race runs";
}

TEST_F(ReplayRaceTest, AHeadToHeadRaceRacesTheOpponentsRunAndKeepsItsOwnForTheUpload)
{
    EXPECT_EQ(RaceReplay::ghostFileName("pvpMap1", true), "pvpMap1_1.rep");
    EXPECT_EQ(RaceReplay::ghostFileName("pvpMap1", false), "pvpMap1.rep");
    RaceGameNode* own = start("challenge1", {m_carId});
    ASSERT_NE(own, nullptr);
    m_host.runFrames(60 * 15);
    CTurveloRepObj opponent = own->getReplay().getRecording();
    testsupport::leaveScene(m_host);
    opponent.setMapKey("pvpMap1");
    ASSERT_TRUE(opponent.write("pvpMap1_1.rep"));

    unlock("pvpMap1");
    RaceGameNode* race = start("pvpMap1", {m_carId});
    ASSERT_NE(race, nullptr);
    ASSERT_TRUE(race->getPVPFlag());
    ASSERT_TRUE(race->getReplay().getGhost()->isLoaded());
    EXPECT_EQ(race->getReplay().getGhost()->getRun().getMapKey(), "pvpMap1");
    EXPECT_TRUE(race->getReplay().isRecording());
    m_host.runFrames(60 * 5);
    race->save();
    CTurveloRepObj kept;
    ASSERT_TRUE(kept.read(writable("pvpMap1.rep").string())) << "the run the match upload sends";
    EXPECT_EQ(kept.getMapKey(), "pvpMap1");
    EXPECT_FALSE(kept.getSamples().empty());
    EXPECT_EQ(testsupport::readBytes(writable("pvpMap1_1.rep")), bytesOf(opponent)) << "the opponent's stays";
}

TEST_F(ReplayRaceTest, AHeadToHeadRaceEndsWithItsResultAndPaysOnlyTheWinOverTheOpponentsRun)
{
    // The match held: an equal opponent on pvpMap1, a win worth 150.
    testsupport::LocalHttpServer server;
    server.answer("/pvp", 200,
                  GameUtil::rc4Hex(GameUtil::payloadKey(),
                                   R"({"matchedRank": 1000, "matchedMap": "pvpMap1", "name": "Rival"})"));
    DownloadReplay::getInstance()->setBaseUrl(server.url("/"));
    DownloadReplay::getInstance()->matchRequest(kPVPEventKey, "Me");
    ASSERT_TRUE(testsupport::pumpFramesUntil(
        [] { return eng::HttpClient::getInstance()->getOutstandingCount() == 0; }));
    ASSERT_EQ(DownloadReplay::getInstance()->getMatchInfo().matchedRank, 1000);
    Event_DB event = db()->getEventInfo(kPVPEventKey);
    event.rank = 1000;
    ASSERT_TRUE(db()->updateEventDB(event));

    // Where the map starts and ends, from a race on it while it is locked (nothing charged).
    RaceGameNode* look = start("pvpMap1", {m_carId});
    ASSERT_NE(look, nullptr);
    const float startX = look->getCarStartPosition().x;
    const float endX = look->getEndPositionX();
    ASSERT_GT(endX, startX + 50.0f);
    testsupport::leaveScene(m_host);
    ASSERT_FALSE(std::filesystem::exists(writable("pvpMap1.rep")));
    unlock("pvpMap1");

    struct Case
    {
        const char* what;
        float runEndsAt; ///< where the opponent's run stops (m)
        bool win;
        int points;
    };
    const Case cases[] = {
        {"the opponent's run never left the start", startX, true, 150},
        {"the opponent's run reached the finish at once", endX, false, 140},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTurveloRepObj opponent;
        opponent.setMapKey("pvpMap1");
        opponent.addCarChange(testsupport::kStarterCarKey, 0.0f);
        opponent.addCarComponents({testsupport::kStarterCarKey, {"carBody"}});
        for (const float x : {startX, c.runEndsAt})
        {
            REP_POS_SEQUENCE sample;
            sample.time = 0.125f * static_cast<float>(opponent.getSamples().size() + 1);
            sample.poses["carBody"] = {{80.0f * x, 0.0f}, 0.0f};
            opponent.addSample(sample);
        }
        ASSERT_TRUE(opponent.write("pvpMap1_1.rep"));

        RaceGameNode* race = start("pvpMap1", {m_carId});
        ASSERT_NE(race, nullptr);
        ASSERT_TRUE(race->getReplay().getGhost()->isLoaded());
        m_host.runFrames(60 * 4);
        race->carDie();
        ASSERT_TRUE(driveToResult(race, 60 * 3));
        EXPECT_GT(race->getRacingDistance(), 1.0f) << "the car drove off";

        const std::vector<PVPEventResultNode*> pieces = m_host.findNodesOfClass<PVPEventResultNode>();
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0]->getResult().score, c.win ? 150 : -10);
        EXPECT_EQ(pieces[0]->m_pWinNode1->getParent() != nullptr, c.win);
        EXPECT_TRUE(m_host.findNodesOfClass<EndlessResultNode>().empty());
        EXPECT_EQ(db()->getEventInfo(kPVPEventKey).bestScore, c.points);
        EXPECT_TRUE(std::filesystem::exists(writable("pvpMap1.rep"))) << "a run kept for the match upload";

        race->gameOver(false);
        EXPECT_EQ(db()->getEventInfo(kPVPEventKey).bestScore, c.points) << "a second result pays nothing";
        testsupport::leaveScene(m_host);
    }
    DownloadReplay::destroyInstance();
    eng::HttpClient::destroyInstance();
}

// ---- posing the ghost ----

class GhostPoseTest : public testsupport::RaceFixture<>
{
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        m_layer = eng::Layer::create();
    }

    /// Two cars: the starter car, then "newcar1" from 20 s.
    static CTurveloRepObj run(std::vector<REP_POS_SEQUENCE> samples)
    {
        CTurveloRepObj r;
        r.addCarChange(testsupport::kStarterCarKey, 0.0f);
        r.addCarChange("newcar1", 20.0f);
        for (REP_POS_SEQUENCE& s : samples)
            r.addSample(std::move(s));
        return r;
    }
    static REP_POS_SEQUENCE at(float time, eng::Vec2 body, float angle)
    {
        REP_POS_SEQUENCE s;
        s.time = time;
        s.poses["carBody"] = {body, angle};
        return s;
    }

    eng::RefPtr<eng::Layer> m_layer;
};

TEST_F(GhostPoseTest, PartsArePosedBetweenTheSamplesAroundTheRaceTime)
{
    CRepPlayer player(run({at(10.0f, {100, 200}, 170), at(10.125f, {200, 300}, -170), at(10.25f, {300, 300}, 0),
                           at(20.5f, {900, 100}, 0), at(20.625f, {1000, 100}, 10)}),
                      m_layer.get());
    ASSERT_TRUE(player.isLoaded());
    CarCCBNode* leg1 = player.getPicture(testsupport::kStarterCarKey);
    CarCCBNode* leg2 = player.getPicture("newcar1");
    ASSERT_TRUE(leg1 && leg2);
    EXPECT_EQ(leg1->getParent(), m_layer.get());
    EXPECT_EQ(leg2->getZOrder(), CRepPlayer::kGhostZ);

    struct Case
    {
        float t;
        eng::Vec2 position;
        float angle;
        CarCCBNode* shown;
    };
    const std::vector<Case> cases = {
        // Halfway, and 170 to -170 degrees turns through 0, the long way round.
        {10.0625f, {150, 250}, 0.0f, leg1},
        {10.125f, {200, 300}, -170.0f, leg1},
        {10.1875f, {250, 300}, -85.0f, leg1},
        // Before the change at 20 s the first car shows, after it the second.
        {19.0f, {1.0f * 300 + (900 - 300) * (8.75f / 10.25f), 300 - 200 * (8.75f / 10.25f)}, 0.0f, leg1},
        {20.5625f, {950, 100}, 5.0f, leg2},
    };
    for (const Case& c : cases)
    {
        player.updateRepFrame(c.t);
        eng::Node* body = c.shown->getPart(CRepPlayer::kMainPart);
        ASSERT_NE(body, nullptr);
        EXPECT_NEAR(body->getPositionX(), c.position.x, 0.01f) << c.t;
        EXPECT_NEAR(body->getPositionY(), c.position.y, 0.01f) << c.t;
        EXPECT_NEAR(body->getRotation(), c.angle, 0.01f) << c.t;
        EXPECT_EQ(player.getShownPicture(), c.shown) << c.t;
        EXPECT_EQ(leg1->isVisible(), c.shown == leg1) << c.t;
        EXPECT_EQ(leg2->isVisible(), c.shown == leg2) << c.t;
        EXPECT_EQ(body->getOpacity(), CRepPlayer::kGhostOpacity);
    }

    // Past the last sample: posed once more from the last pair, then it stands.
    player.updateRepFrame(20.75f);
    eng::Node* body = leg2->getPart(CRepPlayer::kMainPart);
    EXPECT_NEAR(body->getPositionX(), 1100.0f, 0.01f);
    player.updateRepFrame(30.0f);
    EXPECT_NEAR(body->getPositionX(), 1100.0f, 0.01f);
}

TEST_F(GhostPoseTest, APartOneSampleLacksIsPosedFromTheOther)
{
    REP_POS_SEQUENCE a = at(1.0f, {100, 100}, 0);
    REP_POS_SEQUENCE b = at(1.125f, {200, 100}, 0);
    a.poses["wheel1"] = {{90, 80}, 30};
    CRepPlayer player(run({a, b}), m_layer.get());
    player.updateRepFrame(1.0625f);
    eng::Node* wheel = player.getPicture(testsupport::kStarterCarKey)->getPart("wheel1");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->getPosition(), eng::Vec2(90, 80)) << "not sent to the origin";
}

TEST_F(GhostPoseTest, ARunOfOneSampleStandsAtItAndTheGhostLeavesWithItsPlayer)
{
    {
        CRepPlayer player(run({at(1.0f, {400, 500}, 15)}), m_layer.get());
        ASSERT_TRUE(player.isLoaded());
        player.updateRepFrame(5.0f);
        const eng::Node* body = player.getShownPicture()->getPart(CRepPlayer::kMainPart);
        EXPECT_EQ(body->getPosition(), eng::Vec2(400, 500));
        EXPECT_EQ(m_layer->getChildrenCount(), 2u);
    }
    EXPECT_EQ(m_layer->getChildrenCount(), 0u);
    CRepPlayer empty(run({}), m_layer.get());
    EXPECT_FALSE(empty.isLoaded()) << "nothing to show";
    EXPECT_EQ(m_layer->getChildrenCount(), 0u);
}
