#include "save/TimeEconomy.h"

#include "app/GameScheduler.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "base/Ref.h"
#include "data/GameUtil.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "node/Scene.h"
#include "save/DBHandler.h"
#include "save/PageCodec.h"
#include "scene/BasicLayer.h"
#include "testing/TestHost.h"

#include <gtest/gtest.h>

#include <climits>

#include <sqlite3.h>

#include <string>

namespace
{

constexpr int kLevel2Exp = 100;

class EconomyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eng::setLogToStderr(false);
        // Level 1: 5 energy, 60 coins per 30 min up to 200, 6 gems up to 20.
        // Level 2: 10 energy, 120 coins up to 400, 12 gems up to 40.
        ASSERT_TRUE(RoleUpgradeInfoLoader::getInstance()->initFromLines(
            {"#ROLEUPGRADE", "1,0,5,60/200,6/20", "2,100,10,120/400,12/40"}, "levels.csv"));
        ASSERT_TRUE(reopen());
        host.runScene(eng::Scene::create());
    }
    void TearDown() override
    {
        if (GameScheduler::m_instance)
        {
            GameScheduler::m_instance->stop();
        }
        db()->close();
        eng::setLogToStderr(true);
    }

    static DBHandler* db() { return DBHandler::getInstance(); }
    static Energy_DB& energy() { return db()->queryEnergy(); }
    static CoinGemTimeBonus_DB& jars() { return db()->queryCoinGemTimeBonusDB(); }
    static int now() { return GameUtil::getNowSec(); }
    std::string path() const { return host.getWritablePath() + DBHandler::kFileName; }
    /// Reloads every record from the file, as the next start would.
    bool reopen() { return db()->initWithFile(path(), ""); }
    void setExp(int exp)
    {
        UserInfo_DB& user = db()->getUserInfo();
        user.exp = exp;
        ASSERT_TRUE(db()->updateUser(user));
    }
    void setEnergy(int points, int secondsAgo)
    {
        energy() = Energy_DB{points, now() - secondsAgo};
        ASSERT_TRUE(db()->updateEnergy(energy()));
    }
    /// A saved jar ("CURCOIN" or "CURGEM"), read from the file behind the handler's back.
    int savedJar(const std::string& column) const
    {
        sqlite3* raw = nullptr;
        PageCodec::open(path(), &raw);
        sqlite3_stmt* query = nullptr;
        const std::string sql = "SELECT " + column + " FROM COINGEMTIMEBONUSINFO WHERE KEY = 0";
        sqlite3_prepare_v2(raw, sql.c_str(), -1, &query, nullptr);
        const int value = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int(query, 0) : -1;
        sqlite3_finalize(query);
        sqlite3_close(raw);
        return value;
    }

    eng::TestHost host;
};

TEST_F(EconomyTest, EnergyComesBackOnePointPerPeriodUpToTheCapOfTheLevel)
{
    struct Case
    {
        int exp;
        int points;
        int secondsAgo;
        int expectedPoints;
        int expectedSecondsAgo; ///< of localEnergySec after the tick
    };
    const Case cases[] = {
        {0, 3, 1250, 5, 50},   // two periods; the unfinished 50 s still count
        {0, 3, 600, 3, 600},   // exactly one period: not yet
        {0, 3, 601, 4, 1},     // one second later: the point
        {0, 1, 3000, 5, 0},    // five periods from 1: held at the cap
        {0, 5, 1000, 5, 0},    // at the cap the period waits at now
        {0, 7, 10, 5, 0},      // a refund above the cap is cut back
        {0, 3, -500, 3, -500}, // clock set back before the period began: nothing
        {kLevel2Exp, 5, 1250, 7, 50},
    };
    for (const Case& c : cases)
    {
        setExp(c.exp);
        setEnergy(c.points, c.secondsAgo);
        TimeEconomy::regenerateEnergy(now());
        EXPECT_EQ(energy().energy, c.expectedPoints) << c.points << " energy, " << c.secondsAgo << " s ago";
        EXPECT_EQ(energy().localEnergySec, now() - c.expectedSecondsAgo) << c.points << ", " << c.secondsAgo;
    }
}

TEST_F(EconomyTest, TheEnergyDisplayCountsDownToTheNextPoint)
{
    setEnergy(3, 550);
    TimeEconomy::EnergyDisplay shown = TimeEconomy::getEnergyDisplay();
    EXPECT_EQ(shown.countText(), "3/5");
    EXPECT_EQ(shown.timeText(), "00:50");
    EXPECT_FLOAT_EQ(shown.percent, 60.0f);

    setEnergy(3, 600);
    EXPECT_EQ(TimeEconomy::getEnergyDisplay().timeText(), "00:00");
    setEnergy(0, -61); // clock set back
    EXPECT_EQ(TimeEconomy::getEnergyDisplay().timeText(), "11:01");
    setEnergy(5, 100);
    EXPECT_EQ(TimeEconomy::getEnergyDisplay().timeText(), "00:00");
}

TEST_F(EconomyTest, SpendingAndGivingEnergyAreSavedAtOnce)
{
    setEnergy(5, 0);
    EXPECT_TRUE(TimeEconomy::spendEnergy(3));
    EXPECT_FALSE(TimeEconomy::spendEnergy(3)); // 2 left: refused, nothing taken
    ASSERT_TRUE(reopen());
    EXPECT_EQ(energy().energy, 2);

    TimeEconomy::spendHeadToHeadEnergy(); // 3 from 2 stops at 0
    ASSERT_TRUE(reopen());
    EXPECT_EQ(energy().energy, 0);

    TimeEconomy::giveEnergy(4);
    EXPECT_TRUE(TimeEconomy::receiveEnergyGift());
    EXPECT_FALSE(TimeEconomy::receiveEnergyGift()); // at the cap
    TimeEconomy::giveEnergy(2);                      // a refund may pass the cap
    ASSERT_TRUE(reopen());
    EXPECT_EQ(energy().energy, 7);
}

TEST_F(EconomyTest, TheRefillCostsFiftyGemsAndNothingWithFewer)
{
    UserInfo_DB& user = db()->getUserInfo();
    user.gem = 49;
    ASSERT_TRUE(db()->updateUser(user));
    setEnergy(1, 300);
    EXPECT_FALSE(TimeEconomy::refillEnergy());
    EXPECT_EQ(energy().energy, 1);
    EXPECT_EQ(db()->getUserRealGems(), 49);

    user.gem = 50;
    ASSERT_TRUE(db()->updateUser(user));
    EXPECT_TRUE(TimeEconomy::refillEnergy());
    ASSERT_TRUE(reopen());
    EXPECT_EQ(db()->getUserRealGems(), 0);
    EXPECT_EQ(energy().energy, 5);
    EXPECT_EQ(energy().localEnergySec, now());
    EXPECT_EQ(TimeEconomy::getEnergyDisplay().timeText(), "00:00");
}

TEST_F(EconomyTest, JarsFillAtTheRatesAndUpToTheCapsOfTheLevel)
{
    struct Case
    {
        int exp;
        int coins;
        int gems;
        float step;
        int expectedCoins;
        int expectedGems;
    };
    const Case cases[] = {
        {0, 0, 0, 2400.0f, 80, 8},           // forty minutes at 60 and 6 per half hour
        {0, 190, 19, 2400.0f, 200, 20},      // the caps cut the addition
        {0, 200, 25, 2400.0f, 200, 25},      // at or above the cap: nothing
        {kLevel2Exp, 0, 0, 2400.0f, 160, 16},
        {kLevel2Exp, 390, 0, 2400.0f, 400, 16},
    };
    for (const Case& c : cases)
    {
        setExp(c.exp);
        jars().curCoin = c.coins;
        jars().curGem = c.gems;
        float coinPart = 0.0f;
        float gemPart = 0.0f;
        TimeEconomy::fillJars(c.step, coinPart, gemPart);
        EXPECT_EQ(jars().curCoin, c.expectedCoins) << c.coins << " coins, exp " << c.exp;
        EXPECT_EQ(jars().curGem, c.expectedGems) << c.gems << " gems, exp " << c.exp;
        EXPECT_LT(coinPart, 1.0f);
    }

    // One coin every 30 one-second ticks at 60 per half hour; the part is carried.
    setExp(0);
    jars().curCoin = 0;
    float coinPart = 0.0f;
    float gemPart = 0.0f;
    for (int tick = 1; tick <= 29; ++tick)
    {
        TimeEconomy::fillJars(1.0f, coinPart, gemPart);
    }
    EXPECT_EQ(jars().curCoin, 0);
    TimeEconomy::fillJars(1.0f, coinPart, gemPart);
    EXPECT_EQ(jars().curCoin, 1);

    // An edited table's absurd rate fills a long frame's worth beyond int range: the jar
    // stops at its cap instead of wrapping.
    ASSERT_TRUE(RoleUpgradeInfoLoader::getInstance()->initFromLines(
        {"#ROLEUPGRADE", "1,0,5,2000000000/2147483647,6/20"}, "levels.csv"));
    jars().curCoin = 2000000000;
    coinPart = 0.0f;
    TimeEconomy::fillJars(2400.0f, coinPart, gemPart);
    EXPECT_EQ(jars().curCoin, INT_MAX);
}

TEST_F(EconomyTest, CollectingAJarPaysItEmptiesItAndRestartsItsClaim)
{
    jars() = CoinGemTimeBonus_DB{0, 0, now() - 900, now() - 900, 30, 25, true};
    EXPECT_EQ(TimeEconomy::collectJar(TimeEconomy::Jar::Coin), 30);
    EXPECT_EQ(TimeEconomy::collectJar(TimeEconomy::Jar::Gem), 20); // limited to the cap
    ASSERT_TRUE(reopen());
    EXPECT_EQ(db()->getUserRealCoins(), 30);
    EXPECT_EQ(db()->getUserRealGems(), 20);
    EXPECT_EQ(jars().curCoin, 0);
    EXPECT_EQ(jars().curGem, 0);
    EXPECT_EQ(jars().claimCoinSec, now());
    EXPECT_EQ(jars().claimGemSec, now());

    jars().curCoin = -5;
    EXPECT_EQ(TimeEconomy::collectJar(TimeEconomy::Jar::Coin), 0);
    EXPECT_EQ(db()->getUserRealCoins(), 30);

    // A balance at the end of its range stays there instead of wrapping negative.
    db()->getUserInfo().coin = INT_MAX - 10;
    jars().curCoin = 30;
    EXPECT_EQ(TimeEconomy::collectJar(TimeEconomy::Jar::Coin), 10);
    ASSERT_TRUE(reopen());
    EXPECT_EQ(db()->getUserRealCoins(), INT_MAX);
    EXPECT_EQ(jars().curCoin, 0);
}

TEST_F(EconomyTest, TheClockCheckConfirmsOrEmptiesBothJars)
{
    TimeEconomy::confirmClock(now() + 5000); // the first answer always confirms
    EXPECT_TRUE(jars().timeValid);
    EXPECT_EQ(jars().lastestSecNet, now() + 5000);
    EXPECT_EQ(jars().lastestSecLocal, now());

    struct Case
    {
        int drift; ///< device clock ahead of the server since the last answer
        bool confirmed;
    };
    for (const Case c : {Case{179, true}, Case{-179, true}, Case{180, false}, Case{-180, false}, Case{600, false}})
    {
        const int serverAtLastAnswer = jars().lastestSecNet;
        jars().timeValid = true;
        jars().curCoin = 40;
        jars().curGem = 4;
        jars().claimCoinSec = jars().claimGemSec = now() - 1000;
        eng::Clock::advance(1000.0 + c.drift);
        TimeEconomy::confirmClock(serverAtLastAnswer + 1000);
        ASSERT_TRUE(reopen());
        EXPECT_EQ(jars().timeValid, c.confirmed) << "drift " << c.drift;
        EXPECT_EQ(jars().curCoin, c.confirmed ? 40 : 0) << "drift " << c.drift;
        EXPECT_EQ(jars().curGem, c.confirmed ? 4 : 0) << "drift " << c.drift;
        EXPECT_EQ(jars().claimCoinSec, c.confirmed ? now() - 2000 - c.drift : now()) << "drift " << c.drift;
        EXPECT_EQ(jars().claimGemSec, jars().claimCoinSec);
        EXPECT_EQ(jars().lastestSecNet, serverAtLastAnswer + 1000);
        EXPECT_EQ(jars().lastestSecLocal, now());
    }

    // The collect window empties the jars again when the answer left the clock unconfirmed.
    ASSERT_FALSE(jars().timeValid);
    jars().curCoin = 12;
    EXPECT_TRUE(TimeEconomy::discardUnconfirmedJars());
    EXPECT_EQ(jars().curCoin, 0);
    jars().timeValid = true;
    jars().curCoin = 12;
    EXPECT_FALSE(TimeEconomy::discardUnconfirmedJars());
    EXPECT_EQ(jars().curCoin, 12);
}

TEST_F(EconomyTest, TheConfirmationExpiresAfterHalfAnHourWithoutAnAnswer)
{
    jars().lastestSecLocal = now();
    for (const int offset : {0, 1800, -1800})
    {
        jars().timeValid = true;
        TimeEconomy::expireClockConfirmation(now() + offset);
        EXPECT_TRUE(jars().timeValid) << offset;
    }
    for (const int offset : {1801, -1801})
    {
        jars().timeValid = true;
        TimeEconomy::expireClockConfirmation(now() + offset);
        EXPECT_FALSE(jars().timeValid) << offset;
    }
}

TEST_F(EconomyTest, StartUpCatchesUpWithTheTimeAwayAndSavesBoth)
{
    struct Case
    {
        const char* what;
        int exp;
        int points;
        int energySecondsAgo;
        int claimSecondsAgo;
        bool valid;
        int expectedPoints;
        int expectedEnergySecondsAgo;
        int expectedCoins;
        int expectedGems;
        bool expectedValid;
    };
    constexpr int kEightMonths = 8 * 30 * 24 * 3600;
    const Case cases[] = {
        {"energy 2 of 10, 1900 s", kLevel2Exp, 2, 1900, 600, true, 5, 0, 40, 4, true},
        {"ten minutes since the claim", 0, 5, 0, 600, true, 5, 0, 20, 2, true},
        {"half an hour exactly", 0, 5, 0, 1800, true, 5, 0, 60, 6, true},
        {"a claim more than 1800 s back", 0, 5, 0, 1801, true, 5, 0, 60, 6, false},
        {"eight months away", 0, 0, kEightMonths, kEightMonths, true, 5, 0, 200, 20, false},
        {"clock set back", 0, 2, -3000, -3000, true, 2, -3000, 0, 0, true},
        {"nothing due yet", 0, 2, 599, 0, true, 2, 599, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        setExp(c.exp);
        setEnergy(c.points, c.energySecondsAgo);
        jars() = CoinGemTimeBonus_DB{0, now(), now() - c.claimSecondsAgo, now() - c.claimSecondsAgo, 7, 1, c.valid};
        ASSERT_TRUE(db()->updateCoinGemBonusDB(jars()));

        TimeEconomy::applyOfflineCatchUp();
        ASSERT_TRUE(reopen()); // both records were saved
        EXPECT_EQ(energy().energy, c.expectedPoints) << c.what;
        EXPECT_EQ(energy().localEnergySec, now() - c.expectedEnergySecondsAgo) << c.what;
        // The jars are recomputed from the claim, not added to.
        EXPECT_EQ(jars().curCoin, c.expectedCoins) << c.what;
        EXPECT_EQ(jars().curGem, c.expectedGems) << c.what;
        EXPECT_EQ(jars().timeValid, c.expectedValid) << c.what;
    }
}

TEST_F(EconomyTest, TheTickCountsPlayTimeAndSavesTheJarsEveryMinute)
{
    jars() = CoinGemTimeBonus_DB{0, now(), now(), now(), 0, 0, true};
    ASSERT_TRUE(db()->updateCoinGemBonusDB(jars()));
    setEnergy(0, 0);
    GameScheduler* scheduler = GameScheduler::getInstance();
    scheduler->init();

    host.runFor(58.5f); // 58 ticks, one a second
    EXPECT_EQ(db()->getUserInfo().gameSecond, 58);
    EXPECT_EQ(jars().curCoin, 1); // 58 s at one coin per 30 s
    EXPECT_EQ(savedJar("CURCOIN"), 0);
    jars().curGem = 9; // the gem jar's rate is too slow to move in a minute
    host.runFor(3.0f);  // past 60 s of jar time: saved
    EXPECT_EQ(savedJar("CURGEM"), 9);
    EXPECT_EQ(savedJar("CURCOIN"), 2);
    EXPECT_LT(scheduler->getSecondsSinceSave(), 2.0f);
    EXPECT_EQ(energy().energy, 0);

    // Forty minutes in the background: the jars get the whole time and are saved at once,
    // energy counts its periods, play time only the tick's second.
    const int playedBefore = db()->getUserInfo().gameSecond;
    const int coinsBefore = jars().curCoin;
    eng::Clock::advance(2400.0);
    host.runFor(1.05f);
    EXPECT_EQ(jars().curCoin, coinsBefore + 80);
    EXPECT_EQ(savedJar("CURCOIN"), jars().curCoin);
    EXPECT_EQ(energy().energy, 4);
    EXPECT_EQ(db()->getUserInfo().gameSecond, playedBefore + 1);

    // A clock set back an hour gives the jars only the tick's own time, and energy nothing.
    const float coinPart = scheduler->getCoinFraction();
    eng::Clock::advance(-3600.0);
    host.runFor(1.05f);
    EXPECT_EQ(jars().curCoin, coinsBefore + 80);
    EXPECT_NEAR(scheduler->getCoinFraction(), coinPart + 1.0f / 30.0f, 0.002f);
    EXPECT_EQ(energy().energy, 4);
    EXPECT_LT(scheduler->getSecondsSinceSave(), 3.0f);
}

TEST_F(EconomyTest, PlayTimeKeepsTicksJustUnderASecond)
{
    db()->getUserInfo().gameSecond = 10;
    TimeEconomy::addPlayTime(0.98f);
    TimeEconomy::addPlayTime(1.02f);
    TimeEconomy::addPlayTime(0.99f);
    EXPECT_EQ(db()->getUserInfo().gameSecond, 13);
}

TEST_F(EconomyTest, TheDailyBonusPaysOncePerServerDay)
{
    BasicLayer* screen = eng::createAutoreleased<BasicLayer>();
    ASSERT_NE(screen, nullptr);
    const int day = 20454;

    TimeEconomy::applyServerDay(day, 1767312000, 1767225700);
    DayBonus_DB row = db()->queryLastDayBonus();
    EXPECT_EQ(row.id, 1);
    EXPECT_EQ(row.bonusDayNet, day);
    EXPECT_EQ(row.nextBonusSecNet, 1767312000);
    EXPECT_EQ(row.bonusSecNet, 1767225700);
    EXPECT_EQ(row.bonusSecLocal, now());
    EXPECT_FALSE(row.claimed);
    screen->onDayBonusConfirm();
    EXPECT_EQ(db()->getUserRealGems(), 50);

    // The same day again refreshes the row and pays nothing more.
    eng::Clock::advance(60.0);
    TimeEconomy::applyServerDay(day, 1767312001, 1767225760);
    row = db()->queryLastDayBonus();
    EXPECT_EQ(row.id, 1);
    EXPECT_EQ(row.nextBonusSecNet, 1767312001);
    EXPECT_EQ(row.bonusSecNet, 1767225700);
    EXPECT_EQ(row.bonusSecLocal, now());
    EXPECT_TRUE(row.claimed);
    screen->onDayBonusConfirm();
    EXPECT_EQ(db()->getUserRealGems(), 50);

    // The next day: a second, unclaimed row.
    TimeEconomy::applyServerDay(day + 1, 1767398400, 1767312100);
    row = db()->queryLastDayBonus();
    EXPECT_EQ(row.id, 2);
    EXPECT_EQ(row.bonusDayNet, day + 1);
    EXPECT_FALSE(row.claimed);
    screen->onDayBonusConfirm();
    EXPECT_EQ(db()->getUserRealGems(), 100);
}

} // namespace
