// Head-to-head matches against our own game server, started in the test: one player's run
// reaches another as the ghost of a match, the fee is paid once, and both ratings move.
#include "EventServerFixture.h"

#include "net/EventInfo.h"
#include "net/PVPMatch.h"
#include "platform/FileUtils.h"

#include <filesystem>

namespace
{

/// The head-to-head window as far as the services see it: it takes a downloaded match as
/// the window does.
struct MatchWindow : EventResultListener, DownloadReplayListener, UploadReplayListener
{
    void onEventResult() override { ++eventResults; }
    void onDownloadReplaySuccess(std::string mapKey) override { taken.push_back(PVPMatch::takeMatch(mapKey)); }
    void onUploadReplaySuccess() override { ++uploads; }

    int eventResults = 0;
    int uploads = 0;
    std::vector<PVPMatch::MatchTaken> taken;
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
    /// A head-to-head race on `mapKey` that ends `points` up on its start.
    void race(const std::string& mapKey, int points)
    {
        PVPMatch::chargeRaceStart();
        testsupport::writeFile(writable(PVPMatch::ownRunFileName(mapKey)), runBytes(mapKey));
        Event_DB event = pvp();
        event.bestScore += points;
        ASSERT_TRUE(db()->updateEventDB(event));
    }

    MatchWindow window;
};

} // namespace

TEST_F(PVPOnServer, OnePlayersRunBecomesTheOthersMatchAndBothRatingsMove)
{
    playAsWithFiles(alda);
    ASSERT_EQ(registerAs("Alda"), 1);
    EXPECT_EQ(openWindow(""), PVPMatch::OpenStep::Fetch) << "a record never stored";
    EXPECT_EQ(pvp().rank, 1000);
    race("pvpMap3", 0);
    EXPECT_EQ(pvp().bestScore, -10);
    EXPECT_EQ(openWindow("pvpMap3"), PVPMatch::OpenStep::WaitForUpload) << "just raced";
    advance(PVPMatch::kUploadInFlightSeconds + 1);
    EXPECT_EQ(openWindow("pvpMap3"), PVPMatch::OpenStep::Upload);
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

    // Brin wins: the loss charged at the start, the win added at the end, sent with the run.
    race("pvpMap3", static_cast<int>(win) + 10);
    EXPECT_FALSE(pvp().flag & Event_DB::kSynced);
    advance(PVPMatch::kUploadInFlightSeconds + 1);
    EXPECT_EQ(openWindow("pvpMap3"), PVPMatch::OpenStep::Upload);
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
