/*
 * Exercises two singleton tables, player levels and rewards by rank, through their public getters.
 * Most tests hand text straight to a loader through roleTable or rewards, while the others put an
 * enciphered fixture in the temporary folder and let the loader find it under its own file name.
 * Because the loaders are singletons, rows can outlive a test, so a test loads its own data, or
 * makes a load fail, before it asks for answers. Skipped lines, out-of-range levels and absent
 * files are checked through the captured log as well as through the returned values.
 */
#include "data/EventRewardLoader.h"
#include "data/GameUtil.h"
#include "data/RoleUpgradeInfoLoader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

/// A temporary folder as the only search path, enciphered fixtures in it, and the log lines.
class PlayerLevelTest : public testsupport::TempSearchPathTest
{
};

// Returns the singleton itself, so a later call changes what an earlier pointer sees. Loading has
// to replace the old rows, or the exact level counts asserted below would depend on test order.
RoleUpgradeInfoLoader* roleTable(const std::vector<std::string>& lines)
{
    RoleUpgradeInfoLoader* loader = RoleUpgradeInfoLoader::getInstance();
    loader->initFromLines(lines, "roleTest.csv");
    return loader;
}

// Drops the result of initFromStr; a test about failing input has to call initFromStr itself.
EventRewardLoader* rewards(const std::string& json)
{
    EventRewardLoader* loader = EventRewardLoader::getInstance();
    loader->initFromStr(json);
    return loader;
}

} // namespace

// ---- player levels ----

TEST_F(PlayerLevelTest, LevelFollowsFromExperienceAtTheEdgesOfEachRow)
{
    // The first row's experience is never consulted: even 50 lets a fresh player be level 1.
    RoleUpgradeInfoLoader* loader = roleTable({"#ROLEUPGRADE", "1,50,10,5/50,1/5", "2,100,12,6/60,1/6", "3,300,14,7/70,2/7"});
    ASSERT_EQ(loader->getMaxRoleLevel(), 3);
    // Tries each threshold one below and exactly on it: 99 stays at level 1 and 100 reaches 2, 299
    // stays at 2 and 300 reaches 3. A negative total still gives level 1, and 10000 stops at the
    // last row.
    const std::pair<int, int> cases[] = {{-5, 1}, {0, 1}, {99, 1}, {100, 2}, {299, 2}, {300, 3}, {10000, 3}};
    for (const auto& [exp, level] : cases)
    {
        EXPECT_EQ(loader->getRoleLevelByTotalEXP(exp), level) << "exp " << exp;
    }
}

TEST_F(PlayerLevelTest, RowsAreReadByPositionFromTheEncipheredTable)
{
    writeEnciphered(RoleUpgradeInfoLoader::kFileName,
                    "level,exp,energy,coin,gem\r\n"  // before the marker: ignored
                    "#ROLEUPGRADE,,,,\r\n"
                    "7,0,10,50/600,1/10\r\n"        // column 0 plays no role
                    ",,,,\r\n"
                    "\r\n"
                    "8,120,11\r\n"                  // too short: skipped
                    "9,250,12,60/700,2/20\r\n"
                    "#ROLEUPGRADE\r\n"              // the marker again is no row
                    "10,400,15,70,3/30\r\n");       // the coin column is no pair: skipped
    RoleUpgradeInfoLoader* loader = RoleUpgradeInfoLoader::getInstance();
    ASSERT_TRUE(loader->init());

    ASSERT_EQ(loader->getMaxRoleLevel(), 2);
    // The lookup goes by position among the accepted rows, so level 1 is the row whose stored
    // level field is 7. After the short row is dropped, the row starting with 9 becomes level 2.
    EXPECT_EQ(loader->getInfoByLevel(1).level, 7);
    EXPECT_EQ(loader->getTotalEXPByLevel(2), 250);
    EXPECT_EQ(loader->getMaxEnergyByLevel(1), 10);
    EXPECT_EQ(loader->getMaxEnergyByLevel(2), 12);
    const TimeBonusRate bonus = loader->getCoinGemTimeBonus(2);
    EXPECT_EQ(bonus.coinBonusRate, 60);
    EXPECT_EQ(bonus.coinBonusCap, 700);
    EXPECT_EQ(bonus.gemBonusRate, 2);
    EXPECT_EQ(bonus.gemBonusCap, 20);

    EXPECT_TRUE(m_log.saw("gameLevel/roleUpgradeInfo.csv: line 6 skipped"));
    EXPECT_TRUE(m_log.saw("gameLevel/roleUpgradeInfo.csv: line 9 skipped"));
}

TEST_F(PlayerLevelTest, LevelOutsideTheTableIsLoggedAndAnsweredByTheNearestRow)
{
    RoleUpgradeInfoLoader* loader = roleTable({"#ROLEUPGRADE", "1,0,10,1/2,3/4", "2,100,20,5/6,7/8"});
    // Level 0 is answered by the first row and level 9 by the last.
    EXPECT_EQ(loader->getMaxEnergyByLevel(0), 10);
    EXPECT_EQ(loader->getMaxEnergyByLevel(9), 20);
    EXPECT_TRUE(m_log.saw("level 9 is outside 1..2"));
}

TEST_F(PlayerLevelTest, MissingTableGivesNoLevelsAndZeroAnswers)
{
    RoleUpgradeInfoLoader* loader = RoleUpgradeInfoLoader::getInstance();
    // Nothing was written to the temporary folder, so loading fails, and it must also leave no
    // rows behind from an earlier test.
    EXPECT_FALSE(loader->init());
    EXPECT_EQ(loader->getMaxRoleLevel(), 0);
    // A player still has level 1 without a table, although the highest level is 0. The other
    // getters have no nearest row to fall back on and answer zero.
    EXPECT_EQ(loader->getRoleLevelByTotalEXP(5000), 1);
    EXPECT_EQ(loader->getMaxEnergyByLevel(1), 0);
    EXPECT_EQ(loader->getCoinGemTimeBonus(1).gemBonusCap, 0);
    EXPECT_TRUE(m_log.saw("no player levels"));
}

// ---- rank rewards ----

TEST_F(PlayerLevelTest, RankRewardIsFoundByRangeOrElseEmpty)
{
    EventRewardLoader* loader = rewards(R"({"reward": [
        {"rankMin": 1, "rankMax": 1, "coin": 500, "gem": 5, "carKey": ["truck", "buggy"]},
        {"rankMin": 2, "rankMax": 3, "coin": 300, "gem": 3},
        {"rankMin": 4, "rankMax": 10, "coin": 100, "gem": 1, "carKey": []}
    ]})");
    struct Case
    {
        int rank;
        int coin;
    };
    // Both ends of a range belong to it: 2 and 3 pay 300, 4 and 10 pay 100. Ranks 11, 0 and -1 lie
    // in no range and pay nothing.
    const Case cases[] = {{1, 500}, {2, 300}, {3, 300}, {4, 100}, {10, 100}, {11, 0}, {0, 0}, {-1, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(loader->getRankReward(c.rank).coin, c.coin) << "rank " << c.rank;
    }
    EXPECT_EQ(loader->getRankReward(1).carKeys, (std::vector<std::string>{"truck", "buggy"}));
    EXPECT_TRUE(loader->getRankReward(3).carKeys.empty());
    const RankReward none = loader->getRankReward(11);
    EXPECT_EQ(none.rankMin, 0);
    EXPECT_EQ(none.rankMax, 0);
    EXPECT_EQ(none.gem, 0);
}

TEST_F(PlayerLevelTest, ExactRankMinWinsOverAWiderRangeAndTheFirstOfARankMinStays)
{
    EventRewardLoader* loader = rewards(R"({
        // comments are allowed
        "reward": [
            {"rankMin": 1, "rankMax": 10, "coin": 10},
            {"rankMin": 5, "rankMax": 5, "coin": 50},
            {"rankMin": 5, "rankMax": 8, "coin": 99}
        ]})");
    // The third entry repeats rankMin 5 and is dropped, which leaves two. Rank 5 then takes the
    // exact match worth 50 rather than 1..10, and rank 6 falls back to the wide range worth 10.
    EXPECT_EQ(loader->getRewards().size(), 2u);
    EXPECT_EQ(loader->getRankReward(5).coin, 50);
    EXPECT_EQ(loader->getRankReward(6).coin, 10);
}

TEST_F(PlayerLevelTest, OddRewardMembersReadAsZeroWithoutFailing)
{
    EventRewardLoader* loader = rewards(R"({"reward": [
        {"rankMin": 1, "rankMax": 2, "coin": "lots", "gem": 2.7, "carKey": "truck"},
        7,
        {"rankMin": 3, "rankMax": 3, "carKey": ["jeep", {"no": "text"}]},
        null,
        {"rankMin": 9, "rankMax": 9, "coin": 9}
    ]})");
    // Text in a number member reads as 0, 2.7 is cut to 2, and a carKey that is no array gives no
    // keys.
    EXPECT_EQ(loader->getRankReward(1).coin, 0);
    EXPECT_EQ(loader->getRankReward(1).gem, 2);
    EXPECT_TRUE(loader->getRankReward(1).carKeys.empty());
    // The bare 7 before this entry adds no reward and does not end the list. Inside carKey, the
    // object is passed over and the text kept.
    EXPECT_EQ(loader->getRankReward(3).carKeys, std::vector<std::string>{"jeep"});
    // The list ends at its first null element.
    EXPECT_EQ(loader->getRankReward(9).coin, 0);
    EXPECT_EQ(loader->getRewards().size(), 2u);
}

TEST_F(PlayerLevelTest, InvalidJsonLeavesTheTableEmpty)
{
    // A valid table comes first, so that the failed load below has a row to clear.
    EventRewardLoader* loader = rewards(R"({"reward": [{"rankMin": 1, "rankMax": 5, "coin": 1}]})");
    ASSERT_EQ(loader->getRankReward(2).coin, 1);

    EXPECT_FALSE(loader->initFromStr(R"({"reward": [ {"rankMin": 1,)"));
    EXPECT_TRUE(loader->getRewards().empty());
    EXPECT_TRUE(m_log.saw("not valid JSON"));

    // Valid JSON without a "reward" member counts as success with no rows, unlike the cut-off text
    // above.
    EXPECT_TRUE(loader->initFromStr(R"({"rewards": []})"));
    EXPECT_TRUE(loader->getRewards().empty());
}

TEST_F(PlayerLevelTest, RewardTableIsReadFromTheEncipheredFile)
{
    EventRewardLoader* loader = EventRewardLoader::getInstance();
    writeEnciphered(EventRewardLoader::kFileName, R"({"reward": [{"rankMin": 1, "rankMax": 3, "gem": 20}]})");
    loader->initFromFile();
    EXPECT_EQ(loader->getRankReward(3).gem, 20);

    // The file on disk carries the enciphered name, so it has to be removed under that name. The
    // second load must then drop the row read by the first.
    fs::remove(m_dir / GameUtil::encryptedResourceName(EventRewardLoader::kFileName));
    loader->initFromFile();
    EXPECT_TRUE(loader->getRewards().empty());
    EXPECT_TRUE(m_log.saw("no rank rewards"));
}
