// The event client against our own game server, started in the test: two players on two
// saves register, race the event, appear in its ranking and are paid once when it ends.
#include "EventServerFixture.h"

#include "net/EventInfo.h"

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
