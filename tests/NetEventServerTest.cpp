// The event client against our own game server, started in the test: two players on two
// saves register, race the event, appear in its ranking and are paid once when it ends.
#include "NetEventFixture.h"
#include "ServerFixture.h"

#include "BuildSettings.h"
#include "net/EventInfo.h"
#include "platform/PlatformCalls.h"

namespace
{

class EventClientOnServer : public NetEventFixtureT<ServerFixture>
{
protected:
    struct Player
    {
        std::string deviceId;
        std::string savePath;
    };

    void SetUp() override
    {
        NetEventFixtureT<ServerFixture>::SetUp();
        const std::string base = "http://127.0.0.1:" + std::to_string(m_port) + "/";
        events()->setBaseUrl(base);
        NetPostName::getInstance()->setBaseUrl(base);
        NetPostName::getInstance()->setListener(&names);
    }
    void TearDown() override
    {
        eng::PlatformCalls::getInstance()->unregisterStaticMethod(BuildSettings::kPlatformClass, "androidId",
                                                                  "()Ljava/lang/String;");
        NetEventFixtureT<ServerFixture>::TearDown();
    }

    /// The game as `player` runs it: their save, their device.
    void playAs(const Player& player)
    {
        ASSERT_TRUE(openSave(player.savePath));
        const std::string id = player.deviceId;
        eng::PlatformCalls::getInstance()->registerStaticMethod(
            BuildSettings::kPlatformClass, "androidId", "()Ljava/lang/String;",
            [id](const eng::PlatformArgs&) { return eng::PlatformValue(id); });
    }
    int registerAs(const std::string& name)
    {
        NetPostName::getInstance()->postNameRequest(name);
        EXPECT_TRUE(allAnswered());
        return names.codes.empty() ? -2 : names.codes.back();
    }
    void fetchEvent()
    {
        events()->getEventInfoRequest(kTimedEventKey, db()->getUserName());
        ASSERT_TRUE(allAnswered());
    }
    /// The event window opens: it must ask the server (the record is out of date) and wait.
    void openEventWindow()
    {
        ASSERT_TRUE(events()->openFor(&listener, kTimedEventKey));
        ASSERT_TRUE(allAnswered());
    }
    void race(const std::string& mapKey, int score)
    {
        ASSERT_TRUE(events()->recordRaceResult(kTimedEventKey, {mapKey, score, 60.5f, {"newcar4"}}));
        ASSERT_TRUE(allAnswered());
        ASSERT_TRUE(timedEvent().flag & Event_DB::kSynced) << "the server took the record";
    }
    /// Both clocks, the server's and the game's.
    void advance(int64_t seconds)
    {
        m_now += seconds;
        eng::Clock::advance(static_cast<double>(seconds));
    }

    Player alda{"device-a", (m_dir / "a.db").string()};
    Player brin{"device-b", (m_dir / "b.db").string()};
    NameResults names;
};

} // namespace

TEST_F(EventClientOnServer, TwoPlayersRegisterRaceAreRankedAndArePaidOnceWhenTheEventEnds)
{
    playAs(alda);
    ASSERT_EQ(registerAs("Alda"), 1);
    EXPECT_EQ(db()->getUserName(), "Alda");
    race("eventMap10", 1200);

    playAs(brin);
    EXPECT_EQ(registerAs("Alda"), 0);
    EXPECT_EQ(db()->getUserName(), "");
    ASSERT_EQ(registerAs("Brin"), 1);
    race("eventMap10", 900);
    race("eventMap11", 400);
    EXPECT_EQ(timedEvent().bestScore, 1300);

    playAs(alda);
    fetchEvent();
    const Event_DB seen = timedEvent();
    EXPECT_EQ(seen.rank, 2);
    EXPECT_GT(seen.countdownNet, 0);
    const std::vector<userRankInfo> ranking = GameUtil::getTopEventInfo(seen.top);
    ASSERT_EQ(ranking.size(), 2u);
    EXPECT_EQ(ranking[0].name, "Brin");
    EXPECT_EQ(ranking[0].totalScore, 1300);
    EXPECT_EQ(GameUtil::getUserEventInfo(ranking[0].info).at("eventMap11").bestScore, 400);
    EXPECT_EQ(ranking[1].name, "Alda");
    EXPECT_EQ(ranking[1].totalScore, 1200);

    // The period ends: each player is paid their rank's reward, once.
    advance(ServerFixture::kPeriod + 5);
    const int aldaCoins = db()->getUserRealCoins();
    fetchEvent();
    fetchEvent();
    EXPECT_TRUE(timedEvent().flag & Event_DB::kSettled);
    EXPECT_EQ(db()->getUserRealCoins(), aldaCoins + 300);

    playAs(brin);
    const int brinCoins = db()->getUserRealCoins();
    const int brinGems = db()->getUserRealGems();
    openEventWindow();
    fetchEvent();
    EXPECT_EQ(db()->getUserRealCoins(), brinCoins + 1000);
    EXPECT_EQ(db()->getUserRealGems(), brinGems + 10);
    EXPECT_EQ(db()->getCarsByKey("newcar2").size(), 1u);

    // The next period: a fresh record, whose end pays again.
    advance(NetEvent::kRefreshSeconds + 1); // past the server's hold of the final state too
    openEventWindow();
    Event_DB next = timedEvent();
    EXPECT_GT(next.countdownNet, 0);
    EXPECT_EQ(next.bestScore, 0);
    EXPECT_FALSE(next.flag & Event_DB::kSettled);
    race("eventMap12", 250);
    advance(ServerFixture::kPeriod);
    fetchEvent();
    EXPECT_EQ(timedEvent().rank, 1);
    EXPECT_EQ(db()->getUserRealCoins(), brinCoins + 2000);
    EXPECT_EQ(db()->getCarsByKey("newcar2").size(), 2u);
}
