/*
 * Exercises the server's player store against a real SQLite file, made in a temporary directory
 * for each test. Results are recorded first, then the rankings read back are compared with an
 * order worked out separately in memory. The concurrent tests let many threads, or a second raw
 * SQLite connection, compete for one row or for the write lock. Threads are joined before their
 * counters are read, so the counts are final by then.
 */
#include "ServerStore.h"

#include "base/Log.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using server::EventEntry;
using server::ServerStore;
using server::StoreConnections;

class ServerStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eng::setLogToStderr(false);
        ASSERT_TRUE(m_store.open((m_dir / "server.db").string(), StoreConnections::PerThread));
    }
    // Runs even when the assertion in SetUp fails, so stderr logging comes back for later tests.
    void TearDown() override { eng::setLogToStderr(true); }

    // Registers a new name and returns its id, or 0 if the name cannot be found afterwards. It
    // uses EXPECT because a failing ASSERT returns without a value, which does not compile in a
    // function that returns one.
    int64_t addPlayer(const std::string& name)
    {
        EXPECT_EQ(m_store.registerName(name, 0), server::NameResult::Registered);
        const std::optional<server::Player> p = m_store.findPlayer(name);
        return p ? p->id : 0;
    }
    void score(int64_t period, int64_t player, const char* map, int value)
    {
        ASSERT_TRUE(m_store.keepBestScore(period, player, {map, value, "61.25", "[\"newcar1\"]"}));
    }

    // Declared before the store and so destroyed after it: the directory outlives the store whose
    // file it holds.
    testsupport::TempDir m_dir;
    ServerStore m_store;
};

TEST_F(ServerStoreTest, EventTableCutsAtTheLimitOrdersTiesByRegistrationAndRanksEveryone)
{
    constexpr int64_t kPeriod = 3;
    // Five more than the limit of 50 passed to eventTable, so the cut falls inside the data.
    constexpr int kPlayers = 55;
    struct Expected
    {
        int64_t id;
        int64_t total;
        int maps;
    };
    std::vector<Expected> players;
    for (int i = 0; i < kPlayers; ++i)
    {
        const int64_t id = addPlayer("P" + std::to_string(i));
        // Pairs of equal totals, split over one to three maps so only the sum ties them.
        const int total = 10 + (i / 2) * 10 + (i % 7 == 0 ? 500 : 0);
        const int maps = 1 + i % 3;
        const char* keys[] = {"eventMap10", "eventMap11", "eventMap12"};
        // The last map takes what the others leave, and each of those scores 1: player 2 reaches
        // 20 as 1 + 1 + 18, player 3 as a single 20.
        for (int m = 0; m < maps; ++m)
            score(kPeriod, id, keys[m], m + 1 < maps ? 1 : total - (maps - 1));
        players.push_back({id, total, maps});
    }
    // Another period's results count neither in the totals nor among the map rows.
    score(kPeriod + 1, players[0].id, "eventMap11", 9'000'000);
    std::sort(players.begin(), players.end(),
              [](const Expected& a, const Expected& b)
              { return a.total != b.total ? a.total > b.total : a.id < b.id; });

    const std::vector<EventEntry> table = m_store.eventTable(kPeriod, 50);
    ASSERT_EQ(table.size(), 50u);
    for (size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ(table[i].row.playerId, players[i].id) << i;
        EXPECT_EQ(table[i].row.total, players[i].total) << i;
        ASSERT_EQ(table[i].maps.size(), static_cast<size_t>(players[i].maps)) << i;
        EXPECT_TRUE(std::is_sorted(table[i].maps.begin(), table[i].maps.end(),
                                   [](const auto& a, const auto& b) { return a.mapKey < b.mapKey; }));
        EXPECT_EQ(table[i].maps[0].carsJson, "[\"newcar1\"]");
    }
    // Ranks are asked for all 55 players, so the five cut from the table must still get places 51
    // to 55.
    for (size_t i = 0; i < players.size(); ++i)
    {
        int64_t total = -1;
        EXPECT_EQ(m_store.eventRank(kPeriod, players[i].id, total), static_cast<int>(i) + 1) << i;
        EXPECT_EQ(total, players[i].total);
    }

    int64_t total = -1;
    // A registered player without a result in the period gets rank 0 rather than last place, and
    // the -1 in total must be overwritten with 0.
    EXPECT_EQ(m_store.eventRank(kPeriod, addPlayer("Late"), total), 0);
    EXPECT_EQ(total, 0);
    EXPECT_TRUE(m_store.eventTable(kPeriod + 2, 50).empty());
}

TEST_F(ServerStoreTest, OfDevicesRacingForANewNameOnlyOneGetsIt)
{
    constexpr int kDevices = 12;
    for (int round = 0; round < 5; ++round)
    {
        const int64_t id = addPlayer("Racer" + std::to_string(round));
        std::atomic<int> bound{0};
        std::vector<std::thread> threads;
        // The device number is captured by value because the loop changes it while earlier threads
        // may still be starting.
        for (int d = 0; d < kDevices; ++d)
            threads.emplace_back(
                [&, d] { bound += m_store.bindDevice(id, "dev" + std::to_string(d), "de") ? 1 : 0; });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(bound.load(), 1) << round;
        const std::optional<server::Player> p = m_store.findPlayerById(id);
        ASSERT_TRUE(p);
        // The winner keeps the name; a loser cannot move the country either.
        EXPECT_TRUE(m_store.bindDevice(id, p->udid, "fr"));
        // The added letter gives an id other than the bound one, so the call is refused and the
        // country stays at the "fr" just set.
        EXPECT_FALSE(m_store.bindDevice(id, p->udid + "x", "nl"));
        EXPECT_EQ(m_store.findPlayerById(id)->country, "fr");
    }
}

TEST_F(ServerStoreTest, AWriteWaitsForAnotherConnectionsWriteInsteadOfFailing)
{
    const int64_t ana = addPlayer("Ana");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((m_dir / "server.db").string().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, before anything is written, so the
    // store's next write meets a held lock until the holder thread commits.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread holder(
        [other]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
        });
    // These are EXPECT, not ASSERT: returning early would destroy a thread that has not been
    // joined, which ends the whole process.
    EXPECT_TRUE(m_store.keepBestScore(0, ana, {"eventMap10", 5, "61.25", "[]"}));
    EXPECT_TRUE(m_store.settlePvp(ana, 7, "[]", 1010, std::nullopt));
    holder.join();
    sqlite3_close(other);
    EXPECT_EQ(m_store.eventTable(0, 50).size(), 1u);
    EXPECT_EQ(m_store.findPlayer("Ana")->points, 7);
}

TEST_F(ServerStoreTest, APendingMatchIsTakenOnceWhenManyRequestsAskAtOnce)
{
    const int64_t ana = addPlayer("Ana");
    const int64_t bo = addPlayer("Bo");
    // More threads than the store opens connections, so some wait for one to come back.
    constexpr int kThreads = static_cast<int>(ServerStore::kMaxConnections) + 8;
    for (int round = 0; round < 5; ++round)
    {
        // Set again in each round, because taking the match uses it up.
        m_store.setPendingMatch(ana, {bo, "pvpMap2"}, round);
        std::atomic<int> taken{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [&]
                {
                    const std::optional<server::PendingMatch> m = m_store.takePendingMatch(ana);
                    if (m && m->opponentId == bo && m->mapKey == "pvpMap2")
                        ++taken;
                });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(taken.load(), 1) << round;
    }
}

} // namespace
