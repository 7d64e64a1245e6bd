// The end of a head-to-head race: how far the opponent's run got, who won, the points the
// race settles into the "pvp2" record (once), and the head-to-head result piece.
#include "NetEventFixture.h"

#include "net/EventInfo.h"
#include "net/PVPEventMatchInfo.h"
#include "net/PVPMatch.h"
#include "node/Label.h"
#include "node/Layer.h"
#include "race/GhostFinish.h"
#include "race/RaceOutcome.h"
#include "replay/TurveloRepObj.h"
#include "scene/ResultNode.h"
#include "support/LocalHttpServer.h"

#include <string>
#include <vector>

using TURVELO::CTurveloRepObj;
using TURVELO::REP_POS_SEQUENCE;

namespace
{

constexpr float kFinishX = 100.0f; // m
constexpr float kStartX = 10.0f;   // m

/// A run whose samples put "carBody" at each given x (m) and "wheel1" `wheelLead` m ahead of
/// it, one sample each 0.125 s from 0.125 s.
CTurveloRepObj runAt(const std::vector<float>& bodyX, float wheelLead = 0.0f)
{
    CTurveloRepObj run;
    run.setMapKey("pvpMap2");
    run.addCarChange("newcar1", 0.0f);
    run.addCarComponents({"newcar1", {"carBody", "wheel1"}});
    for (size_t i = 0; i < bodyX.size(); ++i)
    {
        REP_POS_SEQUENCE sample;
        sample.time = 0.125f * static_cast<float>(i + 1);
        sample.poses["carBody"] = {{80.0f * bodyX[i], 100.0f}, 0.0f};
        sample.poses["wheel1"] = {{80.0f * (bodyX[i] + wheelLead), 60.0f}, 0.0f};
        run.addSample(sample);
    }
    return run;
}

/// A run standing at `x` (m) from 0.125 s to `endTime`.
CTurveloRepObj stoodAt(float x, float endTime)
{
    std::vector<float> xs(static_cast<size_t>(endTime / 0.125f), x);
    return runAt(xs);
}

/// A run driving at `speed` m/s from the start, recorded until `endTime`.
CTurveloRepObj drivingAt(float speed, float endTime)
{
    std::vector<float> xs;
    for (float t = 0.125f; t <= endTime + 1e-4f; t += 0.125f)
        xs.push_back(kStartX + speed * t);
    return runAt(xs);
}

/// The race scene as the outcome sees it, with the stake its start charged.
class FakeRace : public RaceOutcomeRace, public ResultRace
{
public:
    FakeRace() : m_layer(eng::Layer::create()) {}

    void save() override { ++saves; }
    eng::Node* getRaceLayer() override { return m_layer.get(); }
    ResultRace* getResultRace() override { return this; }
    PVPMatch::Stake* getHeadToHeadStake() override { return &stake; }
    eng::Scene* newRaceScene(const std::string&, const std::vector<int>&, int) override
    {
        return eng::Scene::create();
    }

    PVPMatch::Stake stake;
    int saves = 0;

private:
    eng::RefPtr<eng::Layer> m_layer;
};

bool inPiece(eng::Node* node, eng::Node* piece)
{
    for (eng::Node* up = node; up; up = up->getParent())
    {
        if (up == piece)
            return true;
    }
    return false;
}

} // namespace

// ---- how far the opponent's run got ----

TEST(GhostFinishTest, TheRunsFinishIsWhereItsLeadingPartReachesTheFinish)
{
    struct Case
    {
        const char* what;
        CTurveloRepObj run;
        bool raced;
        bool reached;
        float finishTime;
        float distance;
    };
    const Case cases[] = {
        // The leading part crosses 99 m halfway between the samples at 0.25 s and 0.375 s.
        {"crossed between samples", runAt({90.0f, 97.0f, 101.0f}), true, true, 0.3125f, 91.0f},
        // Recording stops at the finish: 1.5 m short at 20 m/s is 0.075 s more.
        {"stopped just short at speed", runAt({95.0f, 97.5f}), true, true, 0.325f, 87.5f},
        {"too far short for its speed", runAt({85.0f, 87.5f}), true, false, 0.0f, 77.5f},
        {"stood just short", runAt({97.9f, 97.9f}), true, false, 0.0f, 87.9f},
        // A wheel ahead of the body reaches the finish first; the distance is the body's.
        {"wheel ahead of the body", runAt({97.0f, 98.2f}, 1.0f), true, true, 0.125f + 0.125f / 1.2f, 88.2f},
        {"no samples", runAt({}), false, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const GhostFinish ghost = GhostFinish::of(c.run, kStartX, kFinishX);
        EXPECT_EQ(ghost.raced, c.raced);
        EXPECT_EQ(ghost.reachedFinish, c.reached);
        if (c.reached)
        {
            EXPECT_NEAR(ghost.finishTime, c.finishTime, 1e-4f);
        }
        EXPECT_NEAR(ghost.distance, c.distance, 1e-3f);
    }
}

TEST(GhostFinishTest, APlayerBeatsAFinishedRunOnlyByFinishingSooner)
{
    GhostFinish finished;
    finished.raced = true;
    finished.reachedFinish = true;
    finished.finishTime = 40.0f;
    finished.distance = 90.0f;
    EXPECT_TRUE(finished.beatenBy(true, 39.9f, 90.0f));
    EXPECT_FALSE(finished.beatenBy(true, 40.0f, 90.0f)) << "a tie is no win";
    EXPECT_FALSE(finished.beatenBy(false, 20.0f, 95.0f)) << "crashed farther than it, but it finished";

    GhostFinish stopped = finished;
    stopped.reachedFinish = false;
    stopped.distance = 60.0f;
    EXPECT_TRUE(stopped.beatenBy(true, 500.0f, 90.0f)) << "finishing, however slowly";
    EXPECT_TRUE(stopped.beatenBy(false, 10.0f, 60.5f));
    EXPECT_FALSE(stopped.beatenBy(false, 90.0f, 60.0f));

    EXPECT_FALSE(GhostFinish().beatenBy(true, 1.0f, 90.0f)) << "no run raced: nothing to beat";
}

// ---- the race's points and its result piece ----

/// A save with a "pvp2" record (rating 1000, 100 points, synced) and a match answer held for
/// pvpMap2 against an equal: a win is worth 150 (100 × 1.5).
class HeadToHeadOutcomeTest : public NetEventFixture
{
protected:
    static constexpr int kPoints = 100;
    static constexpr int kWin = 150;

    void SetUp() override
    {
        NetEventFixture::SetUp();
        Event_DB event = db()->getEventInfo(kPVPEventKey);
        event.rank = 1000;
        event.bestScore = kPoints;
        event.flag = Event_DB::kSynced | Event_DB::kSettled;
        ASSERT_TRUE(db()->updateEventDB(event));
        holdMatch(1000, "pvpMap2");
    }

    /// The match answer the download service keeps (the run's download that follows is
    /// answered with no run and changes nothing).
    void holdMatch(int rank, const std::string& map)
    {
        server.answer("/pvp", 200,
                      enciphered(R"({"matchedRank": )" + std::to_string(rank) + R"(, "matchedMap": ")" + map +
                                 R"(", "name": "Rival", "country": "fr", "totalScore": 420, "info": []})"));
        DownloadReplay::getInstance()->setBaseUrl(server.url("/"));
        DownloadReplay::getInstance()->matchRequest(kPVPEventKey, "Me");
        ASSERT_TRUE(allAnswered());
        ASSERT_EQ(DownloadReplay::getInstance()->getMatchInfo().matchedRank, rank);
    }

    static RaceResultRecord race(bool finished, float raceTime, float distance, const CTurveloRepObj& ghost)
    {
        RaceResultRecord record;
        record.mapKey = "pvpMap2";
        record.mapType = MAPTYPE::Pvp;
        record.endCause = finished ? -1 : 1;
        record.finished = finished;
        record.distance = distance;
        record.roadDistance = distance;
        record.coins = 40;
        record.exp = 8;
        record.raceTime = raceTime;
        record.carKey = "newcar1";
        record.ghost = GhostFinish::of(ghost, kStartX, kFinishX);
        return record;
    }
    static Event_DB pvp() { return db()->getEventInfo(kPVPEventKey); }

    testsupport::LocalHttpServer server;
};

TEST_F(HeadToHeadOutcomeTest, TheWinnerIsWhoeverReachedTheFinishFirstOrGotFarther)
{
    struct Case
    {
        const char* what;
        bool finished;
        float raceTime;
        float distance;
        CTurveloRepObj ghost;
        bool win;
    };
    // The finished run crosses the line (99 m) at 4.45 s.
    const CTurveloRepObj finishedRun = drivingAt(20.0f, 4.5f);
    const CTurveloRepObj stoppedRun = stoodAt(60.0f, 3.0f); // 50 m from the start
    const Case cases[] = {
        {"finished before the run", true, 4.3f, 90.0f, finishedRun, true},
        {"finished after the run", true, 4.6f, 90.0f, finishedRun, false},
        {"crashed while the run finished", false, 3.0f, 85.0f, finishedRun, false},
        {"went farther than the stopped run", false, 9.0f, 51.0f, stoppedRun, true},
        {"went shorter than the stopped run", false, 9.0f, 49.0f, stoppedRun, false},
        {"finished where the run stopped", true, 30.0f, 90.0f, stoppedRun, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Event_DB event = pvp();
        event.bestScore = kPoints;
        event.flag = Event_DB::kSynced;
        ASSERT_TRUE(db()->updateEventDB(event));
        FakeRace scene;
        scene.stake = PVPMatch::chargeRaceStart("pvpMap2");
        ASSERT_EQ(pvp().bestScore, kPoints - 10) << "the loss is charged at the start";

        ResultNode* shown = RaceOutcome::gameOver(race(c.finished, c.raceTime, c.distance, c.ghost), scene);
        auto* piece = dynamic_cast<PVPEventResultNode*>(shown);
        ASSERT_NE(piece, nullptr) << "the head-to-head result, not the distance result";
        EXPECT_EQ(piece->getParent(), scene.getRaceLayer());

        // Stored in the save file, and unsent so the next window opening uploads it.
        ASSERT_TRUE(openSave(host.getWritablePath() + DBHandler::kFileName));
        EXPECT_EQ(pvp().bestScore, c.win ? kPoints + kWin : kPoints - 10);
        EXPECT_EQ(pvp().flag & Event_DB::kSynced, 0);

        EXPECT_EQ(inPiece(piece->m_pWinNode1.get(), piece), c.win);
        EXPECT_EQ(inPiece(piece->m_pLoseNode1.get(), piece), !c.win);
        EXPECT_EQ(piece->m_pAddScoreLabel->getString(), c.win ? "+150" : "-10");
        EXPECT_EQ(piece->m_pTimeLabel->getString(), ResultNode::raceTimeText(c.raceTime));
        EXPECT_EQ(piece->m_pPluscoinsLabel->getString(), "+40");
        EXPECT_EQ(piece->m_pPlusexpLabel->getString(), "+8");
        EXPECT_EQ(piece->getGameOverState(), ResultNode::kNoGameOverState);
        EXPECT_EQ(piece->continueDestination(),
                  ResultDestination::startMenu(true, PVPEventResultNode::kHeadToHeadTab, "pvpMap2", true))
            << "the head-to-head window with the map whose run is to be uploaded";
    }
}

TEST_F(HeadToHeadOutcomeTest, WithoutAnOpponentNothingIsWonBeyondTheRules)
{
    const CTurveloRepObj stopped = stoodAt(12.0f, 1.0f);

    // A locked map's first race charges nothing and scores nothing.
    FakeRace locked;
    auto* piece = dynamic_cast<PVPEventResultNode*>(RaceOutcome::gameOver(race(true, 30.0f, 90.0f, {}), locked));
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(pvp().bestScore, kPoints);
    EXPECT_EQ(pvp().flag & Event_DB::kSynced, Event_DB::kSynced) << "nothing to upload";
    EXPECT_EQ(piece->m_pAddScoreLabel->getString(), "0");
    EXPECT_TRUE(piece->getResult().practice) << "nobody to race: neither won nor lost";
    EXPECT_TRUE(piece->m_pPracticeNode->isVisible());
    EXPECT_FALSE(inPiece(piece->m_pLoseNode1.get(), piece));
    EXPECT_FALSE(inPiece(piece->m_pWinNode1.get(), piece));

    struct Case
    {
        const char* what;
        int rank;
        const char* map;
    };
    const Case cases[] = {
        {"the answer had nobody", 0, "pvpMap2"},
        {"the match is on another map", 1000, "pvpMap4"},
    };
    int points = kPoints;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        holdMatch(c.rank, c.map);
        FakeRace scene;
        scene.stake = PVPMatch::chargeRaceStart("pvpMap2");
        points -= 10;
        piece = dynamic_cast<PVPEventResultNode*>(RaceOutcome::gameOver(race(true, 30.0f, 90.0f, stopped), scene));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(pvp().bestScore, points) << "the charge stays: there was nobody to beat";
        EXPECT_EQ(piece->m_pAddScoreLabel->getString(), "-10");
        EXPECT_TRUE(inPiece(piece->m_pLoseNode1.get(), piece)) << "the charge was a real loss";
        EXPECT_FALSE(piece->m_pPracticeNode->isVisible());
    }
}

TEST_F(HeadToHeadOutcomeTest, ARaceIsPaidOnceAndAtTheFiguresOfItsStart)
{
    FakeRace scene;
    scene.stake = PVPMatch::chargeRaceStart("pvpMap2");
    // A match answer arriving during the race (a stronger opponent) changes nothing it is worth.
    holdMatch(1100, "pvpMap2");
    const RaceResultRecord won = race(true, 4.0f, 90.0f, stoodAt(50.0f, 2.0f));
    RaceOutcome::gameOver(won, scene);
    EXPECT_EQ(pvp().bestScore, kPoints + kWin);

    auto* again = dynamic_cast<PVPEventResultNode*>(RaceOutcome::gameOver(won, scene));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(pvp().bestScore, kPoints + kWin) << "shown twice, paid once";
    EXPECT_EQ(again->m_pAddScoreLabel->getString(), "+150");

    // Given up from the pause screen, then ended: the charge stands and nothing pays it.
    FakeRace givenUp;
    givenUp.stake = PVPMatch::chargeRaceStart("pvpMap2");
    EXPECT_EQ(PVPMatch::settleRace(givenUp.stake, false), -10);
    RaceOutcome::gameOver(won, givenUp);
    EXPECT_EQ(pvp().bestScore, kPoints + kWin - 10);
}

TEST_F(HeadToHeadOutcomeTest, TheKeptRunIsReplacedOnlyByOneThatBeatsIt)
{
    // Every finish is the same distance: a faster finish must replace the kept run all the same.
    struct Case
    {
        const char* what;
        CTurveloRepObj kept;
        bool finished;
        float raceTime;
        float distance;
        bool saved;
    };
    const Case cases[] = {
        {"no run kept yet", {}, false, 3.0f, 20.0f, true},
        {"a sooner finish", drivingAt(20.0f, 4.5f), true, 4.0f, 90.0f, true},
        {"a later finish", drivingAt(20.0f, 4.5f), true, 5.0f, 90.0f, false},
        {"farther than a run that stopped", stoodAt(60.0f, 3.0f), false, 9.0f, 55.0f, true},
        {"shorter than a run that stopped", stoodAt(60.0f, 3.0f), false, 9.0f, 45.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Map distances beyond any best stored, so the best distance alone would not decide.
        MapInfo_DB map;
        map.key = "pvpMap2";
        map.bestDistance = 1000;
        ASSERT_TRUE(db()->updateMap(map));
        FakeRace scene;
        scene.stake = PVPMatch::chargeRaceStart("pvpMap2");
        RaceResultRecord record = race(c.finished, c.raceTime, c.distance, stoodAt(12.0f, 1.0f));
        record.ownRun = GhostFinish::of(c.kept, kStartX, kFinishX);
        RaceOutcome::gameOver(record, scene);
        EXPECT_EQ(scene.saves, c.saved ? 1 : 0);
    }
}
