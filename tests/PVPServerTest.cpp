// Head-to-head matches against our own game server, started in the test: one player's run
// reaches another as the ghost of a match, the fee is paid once, and both ratings move.
#include "EventServerFixture.h"

#include "net/EventInfo.h"
#include "net/PVPMatch.h"
#include "node/Layer.h"
#include "platform/FileUtils.h"
#include "race/RaceOutcome.h"
#include "scene/PVPEventPopWindow.h"
#include "scene/ResultNode.h"

#include <filesystem>
#include <memory>

namespace
{

/// The head-to-head window as far as the services see it: it takes a downloaded match as
/// the window does.
struct MatchWindow : EventResultListener, DownloadReplayListener, UploadReplayListener
{
    void onEventResult() override { ++eventResults; }
    void onDownloadReplaySuccess(std::string mapKey) override
    {
        taken.push_back(PVPMatch::takeMatch(mapKey));
    }
    void onUploadReplaySuccess() override { ++uploads; }

    int eventResults = 0;
    int uploads = 0;
    std::vector<PVPMatch::MatchTaken> taken;
};

/// The race scene as the race's end sees it, with the stake its start charged.
class HeadToHeadRace : public RaceOutcomeRace, public ResultRace
{
public:
    explicit HeadToHeadRace(const std::string& mapKey)
        : stake(PVPMatch::chargeRaceStart(mapKey)), m_layer(eng::Layer::create())
    {
    }
    void save() override {}
    eng::Node* getRaceLayer() override { return m_layer.get(); }
    ResultRace* getResultRace() override { return this; }
    PVPMatch::Stake* getHeadToHeadStake() override { return &stake; }
    eng::Scene* newRaceScene(const std::string&, const std::vector<int>&, int) override { return nullptr; }

    PVPMatch::Stake stake;

private:
    eng::RefPtr<eng::Layer> m_layer;
};

class PVPOnServer : public EventClientOnServer
{
protected:
    /// `player`'s game, with a writable folder of their own for the runs.
    void playAsWithFiles(const Player& player)
    {
        playAs(player);
        eng::FileUtils::getInstance()->setWritablePath((m_dir / ("files-" + player.deviceId)).string());
        // A window of another player's game is no window of this one.
        PVPMatch::leave();
    }
    static std::filesystem::path writable(const std::string& name)
    {
        return eng::FileUtils::getInstance()->getWritablePath() + name;
    }
    static Event_DB pvp() { return db()->getEventInfo(kPVPEventKey); }
    /// The window opens and does what its rules say, up to the answer.
    PVPMatch::OpenStep openWindow(const std::string& pendingMapKey)
    {
        const PVPMatch::Opening opening = PVPMatch::open(&window, &window, pendingMapKey);
        EXPECT_TRUE(allAnswered());
        return opening.step;
    }
    /// A head-to-head race on `mapKey` from its start to its result: the player's run is
    /// kept for the upload, and the race ends `distance` m down the road against an opponent
    /// run that stopped 2 m from the start (the one of runBytes), or none.
    void race(const std::string& mapKey, float distance)
    {
        m_race = std::make_unique<HeadToHeadRace>(mapKey);
        HeadToHeadRace& scene = *m_race;
        testsupport::writeFile(writable(PVPMatch::ownRunFileName(mapKey)), runBytes(mapKey));
        RaceResultRecord record;
        record.mapKey = mapKey;
        record.mapType = MAPTYPE::Pvp;
        record.endCause = 1;
        record.distance = distance;
        record.roadDistance = distance;
        record.raceTime = 20.0f;
        TURVELO::CTurveloRepObj ghost;
        if (ghost.read(writable(PVPMatch::opponentRunFileName(mapKey)).string()))
            record.ghost = GhostFinish::of(ghost, 2.0f, 500.0f);
        m_piece = dynamic_cast<PVPEventResultNode*>(RaceOutcome::gameOver(record, scene));
        ASSERT_TRUE(m_piece);
    }
    /// The result's continue button, up to the head-to-head window it opens and its answer.
    PVPEventPopWindow* continueFromResult()
    {
        m_piece->onContinueBtnClicked(nullptr);
        host.runFrames(2);
        const std::vector<PVPEventPopWindow*> windows = host.findNodesOfClass<PVPEventPopWindow>();
        EXPECT_TRUE(allAnswered());
        return windows.size() == 1 ? windows[0] : nullptr;
    }

    MatchWindow window;
    std::unique_ptr<HeadToHeadRace> m_race;
    eng::RefPtr<PVPEventResultNode> m_piece;
};

} // namespace

TEST_F(PVPOnServer, OnePlayersRunBecomesTheOthersMatchAndBothRatingsMove)
{
    playAsWithFiles(alda);
    ASSERT_EQ(registerAs("Alda"), 1);
    EXPECT_EQ(openWindow(""), PVPMatch::OpenStep::Fetch) << "a record never stored";
    EXPECT_EQ(pvp().rank, 1000);
    race("pvpMap3", 50.0f);
    EXPECT_EQ(pvp().bestScore, -10) << "no opponent: the charge stays";
    EXPECT_EQ(openWindow("pvpMap3"), PVPMatch::OpenStep::Upload) << "just raced, and nothing sent it";
    EXPECT_EQ(window.uploads, 1);
    EXPECT_TRUE(pvp().flag & Event_DB::kSynced);
    const std::vector<uint8_t> aldasRun = testsupport::readBytes(writable("pvpMap3.rep"));

    playAsWithFiles(brin);
    ASSERT_EQ(registerAs("Brin"), 1);
    EXPECT_EQ(openWindow(""), PVPMatch::OpenStep::Fetch);
    for (const char* key : PVPMatch::kMaps)
    {
        MapInfo_DB map;
        map.key = key;
        ASSERT_TRUE(db()->updateMap(map));
    }
    Energy_DB& energy = db()->queryEnergy();
    energy.energy = 10;
    ASSERT_TRUE(db()->updateEnergy(energy));
    UserInfo_DB user = db()->getUserInfo();
    user.coin = 500;
    ASSERT_TRUE(db()->updateUser(user));

    EXPECT_EQ(PVPMatch::pressMatchButton(&window).step, PVPMatch::MatchStep::AskForMatch);
    ASSERT_TRUE(allAnswered());
    ASSERT_EQ(window.taken, std::vector<PVPMatch::MatchTaken>{PVPMatch::MatchTaken::Taken});
    const PVPEventMatchInfo& match = DownloadReplay::getInstance()->getMatchInfo();
    EXPECT_EQ(match.name, "Alda");
    EXPECT_EQ(match.matchedMap, "pvpMap3");
    EXPECT_EQ(match.matchedRank, 1000);
    EXPECT_EQ(testsupport::readBytes(writable("pvpMap3_1.rep")), aldasRun) << "byte for byte";
    EXPECT_EQ(db()->getUserRealCoins(), 450) << "the fee, once";
    float win = 0.0f;
    float lose = 0.0f;
    GameUtil::getPVPEventResultScore(match, win, lose);
    EXPECT_FLOAT_EQ(win, 150.0f);

    // Brin drives past where Alda's run stopped: the win and the charge back, sent with the run.
    race("pvpMap3", 5.0f);
    EXPECT_EQ(pvp().bestScore, 150) << "the win above the start charge";
    EXPECT_FALSE(pvp().flag & Event_DB::kSynced);
    // The result's continue button opens the head-to-head window with the map just raced, and
    // its opening uploads the run and the points.
    PVPEventPopWindow* opened = continueFromResult();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->getPendingMapKey(), "pvpMap3");
    EXPECT_TRUE(pvp().flag & Event_DB::kSynced);
    EXPECT_EQ(pvp().rank, 1016) << "a win against an equal";
    EXPECT_EQ(db()->getUserRealCoins(), 450);

    playAsWithFiles(alda);
    advance(NetEvent::kRefreshSeconds + 1);
    EXPECT_EQ(openWindow(""), PVPMatch::OpenStep::Fetch);
    EXPECT_EQ(pvp().rank, 984);
    const std::vector<userRankInfo> ranking = GameUtil::getTopEventInfo(pvp().top);
    ASSERT_EQ(ranking.size(), 2u);
    EXPECT_EQ(ranking[0].name, "Brin");
    EXPECT_EQ(ranking[0].totalScore, 150);
}
