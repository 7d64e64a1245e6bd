/*
 * Walks a live server through its normal requests: names, time, the timed event, head-to-head
 * matches, energy gifts, a restart and clients in parallel. A test registers its players first,
 * because records of unknown names are refused, then posts records or runs and compares the
 * answers. A player's first record ties the name to a device, so later requests must carry the
 * same device id. Steps within a test build on one store, and moving m_now makes events end.
 */
#include "ServerFixture.h"

#include <sqlite3.h>

namespace
{

using ServerProtocol = ServerFixture;

TEST_F(ServerProtocol, NamesAreRegisteredOnceAndCheckedBeforehand)
{
    struct Case
    {
        std::string name;
        std::string answer;
    };
    // The rows share one store: the second Ana fails because the first took the name. Lengths of 1
    // and 17 characters are refused, and so are a tab, a leading space, a character cut off after
    // its first byte and an overlong two-byte form of the slash.
    const Case cases[] = {
        {"Ana", "1"},
        {"Ana", "0"},
        {"ANA", "0"}, // names differing in case only would look alike in a ranking
        {"Zoë 7", "1"},
        {"x'); DROP TABLE players;--", "status 400"}, // 26 characters: too long
        {"a'--", "1"},                                // quotes are only text to the store
        {"A", "status 400"},
        {"", "status 400"},
        {"tab\tname", "status 400"},
        {" lead", "status 400"},
        {"bad\xC3", "status 400"},
        {"over\xC0\xAF", "status 400"},
        {"seventeen chars!!", "status 400"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registerName(c.name), c.answer) << c.name;
    EXPECT_EQ(registerName("Bo"), "1");
}

TEST_F(ServerProtocol, TimeAnswersTheDayTheNextDaysStartAndTheServerClock)
{
    // kStart is 1,700,000,000: day 19675 began at 1,699,920,000.
    auto res = client().Get("/time");
    ASSERT_TRUE(res);
    // The three fields are the day number, the start of the next day, 1,699,920,000 + 86,400 =
    // 1,700,006,400, and the clock itself.
    EXPECT_EQ(res->body, "19675,1700006400," + std::to_string(kStart));
    // The last second of a day still belongs to it; the next one starts the next day.
    m_now = 1700006399;
    EXPECT_EQ(client().Get("/time")->body, "19675,1700006400,1700006399");
    m_now = 1700006400;
    EXPECT_EQ(client().Get("/time")->body, "19676,1700092800,1700006400");
}

TEST_F(ServerProtocol, TimedEventRanksPlayersByTheSumOfTheirBestMapResults)
{
    ASSERT_EQ(registerName("Ana"), "1");
    ASSERT_EQ(registerName("Bo"), "1");
    ASSERT_EQ(status(postRecord(record("Ana", "dev-a", {{"eventMap10", 500}, {"eventMap11", 300}}))), 200);
    // A worse run on a map keeps the better one.
    ASSERT_EQ(status(postRecord(record("Ana", "dev-a", {{"eventMap10", 100}}))), 200);
    // 700 on one map stands against 500 + 300 = 800 on two: the sum decides, so Bo comes second
    // despite having the best single result.
    const Json::Value answer = decoded(postRecord(record("Bo", "dev-b", {{"eventMap12", 700}})));
    ASSERT_TRUE(answer.isObject());
    EXPECT_EQ(answer["eventKey"].asString(), "event4");
    EXPECT_EQ(answer["rank"].asInt(), 2);
    EXPECT_EQ(answer["eventCountDown"].asInt(), kPeriod);
    EXPECT_FALSE(answer["finished"].asBool());

    const Json::Value ana = fetch("event4", "Ana");
    EXPECT_EQ(ana["rank"].asInt(), 1);
    const Json::Value& rows = ana["records"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["name"].asString(), "Ana");
    // 500 + 300: the later 100 on eventMap10 neither replaced the 500 nor was added to it.
    EXPECT_EQ(rows[0]["totalScore"].asInt(), 800);
    EXPECT_EQ(rows[0]["country"].asString(), "de");
    ASSERT_EQ(rows[0]["info"].size(), 2u);
    EXPECT_EQ(rows[0]["info"][0]["mapKey"].asString(), "eventMap10");
    EXPECT_EQ(rows[0]["info"][0]["bestScore"].asInt(), 500);
    EXPECT_EQ(rows[0]["info"][0]["playTime"].asString(), "61.25");
    EXPECT_EQ(rows[0]["info"][0]["carKey"][0].asString(), "newcar1");
    EXPECT_EQ(rows[1]["totalScore"].asInt(), 700);

    // Someone not (yet) registered sees the ranking without a rank of their own.
    const Json::Value visitor = fetch("event4", "Nobody");
    EXPECT_EQ(visitor["rank"].asInt(), 0);
    EXPECT_EQ(visitor["records"].size(), 2u);
}

TEST_F(ServerProtocol, EveryChangeToTheTableShowsInTheNextFetch)
{
    ASSERT_EQ(registerName("Ana"), "1");
    ASSERT_EQ(registerName("Bo"), "1");
    struct Step
    {
        const char* who;
        std::vector<Entry> entries;
        const char* country;
        std::string table; ///< name:total:country, best first
    };
    // The steps run in order on one table, so an expected table includes what earlier steps left:
    // 901 is the kept 900 plus 1 on a new map. A record without entries changes the country and
    // leaves the total, and an empty country is answered as null.
    const Step steps[] = {
        {"Ana", {{"eventMap10", 500}}, "de", "Ana:500:de"},
        {"Bo", {{"eventMap11", 700}}, "de", "Bo:700:de Ana:500:de"},
        {"Ana", {{"eventMap10", 900}}, "de", "Ana:900:de Bo:700:de"},
        {"Ana", {{"eventMap10", 100}}, "de", "Ana:900:de Bo:700:de"}, // a worse run changes nothing
        {"Bo", {}, "fr", "Ana:900:de Bo:700:fr"},
        {"Ana", {{"eventMap12", 1}}, "", "Ana:901:null Bo:700:fr"},
    };
    for (const Step& step : steps)
    {
        // Fetched before and after, so a table kept from before the write would show.
        fetch("event4", "Bo");
        Json::Value rec;
        Json::Reader().parse(record(step.who, std::string("dev-") + step.who, step.entries), rec);
        rec["country"] = step.country;
        ASSERT_EQ(status(postRecord(Json::FastWriter().write(rec))), 200);
        const Json::Value answer = fetch("event4", "Bo");
        std::string table;
        // Joins name, total and country in the order of the answer, so a wrong order fails the
        // same comparison as a wrong value. Null is spelled out because asString would turn it
        // into empty text.
        for (const Json::Value& row : answer["records"])
            table += (table.empty() ? "" : " ") + row["name"].asString() + ":" +
                     row["totalScore"].asString() + ":" +
                     (row["country"].isNull() ? "null" : row["country"].asString());
        EXPECT_EQ(table, step.table) << step.who << " " << step.country;
    }
}

TEST_F(ServerProtocol, AnEndedEventShowsItsPlayersTheFinalRankThenTheNextEvent)
{
    ASSERT_EQ(registerName("Ana"), "1");
    ASSERT_EQ(status(postRecord(record("Ana", "dev-a", {{"eventMap10", 500}}))), 200);
    // Five seconds past the end. The event is then shown as finished with a countdown of 0, not a
    // negative one.
    m_now += kPeriod + 5;
    const Json::Value ended = fetch("event4", "Ana");
    EXPECT_EQ(ended["eventCountDown"].asInt(), 0);
    EXPECT_TRUE(ended["finished"].asBool());
    EXPECT_EQ(ended["rank"].asInt(), 1);
    EXPECT_EQ(ended["records"].size(), 1u);
    // A lost answer is fetched again within the hold ...
    m_now += server::GameServer::kResultHold - 1;
    // This is kResultHold + 4 seconds after the end but kResultHold - 1 after the first fetch, so
    // the hold counts from when the ended event was first shown. Fetching again does not extend
    // it: two seconds later it is over.
    EXPECT_TRUE(fetch("event4", "Ana")["finished"].asBool());
    // ... and after it the player is in the running event, with nothing yet.
    m_now += 2;
    const Json::Value next = fetch("event4", "Ana");
    EXPECT_FALSE(next["finished"].asBool());
    EXPECT_EQ(next["rank"].asInt(), 0);
    EXPECT_GT(next["eventCountDown"].asInt(), 0);
    EXPECT_EQ(next["records"].size(), 0u);
}

TEST_F(ServerProtocol, APlayerChangesOnlyTheirOwnRecord)
{
    ASSERT_EQ(registerName("Ana"), "1");
    // This first record ties the name to dev-a, which is what the 403 below rests on.
    ASSERT_EQ(status(postRecord(record("Ana", "dev-a", {{"eventMap10", 500}}))), 200);
    EXPECT_EQ(status(postRecord(record("Ana", "dev-x", {{"eventMap10", 9000}}))), 403);
    EXPECT_EQ(status(postRecord(record("Ghost", "dev-g", {{"eventMap10", 1}}))), 404);
    EXPECT_EQ(fetch("event4", "Ana")["records"][0]["totalScore"].asInt(), 500);
}

TEST_F(ServerProtocol, AMatchHandsOutAnotherPlayersRunAndTheResultMovesBothRatings)
{
    ASSERT_EQ(registerName("Ana"), "1");
    ASSERT_EQ(registerName("Bo"), "1");
    // Alone with a run, Ana is never matched with herself.
    const std::string anaRun = runBytes("pvpMap3");
    ASSERT_EQ(status(upload("pvpMap3", anaRun, record("Ana", "dev-a", {}, 0))), 200);
    EXPECT_EQ(decoded(match("Ana"))["matchedRank"].asInt(), 0);

    const Json::Value matched = decoded(match("Bo"));
    // The rank fields of pvp2 hold a rating, not a place in the table, and 0 above meant that no
    // opponent was found. Ana has finished no match yet, so hers is the starting rating.
    EXPECT_EQ(matched["matchedRank"].asInt(), server::ServerStore::kStartRating);
    EXPECT_EQ(matched["matchedMap"].asString(), "pvpMap3");
    EXPECT_EQ(matched["name"].asString(), "Ana");
    EXPECT_TRUE(matched["info"].isArray());

    auto file = download("Ana", "pvpMap3");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, anaRun);
    EXPECT_EQ(status(download("Ana", "pvpMap1")), 404);

    // Bo wins: −10 charged at the start, then the win points; a claim above one match's
    // worth is cut to it.
    const Json::Value after =
        decoded(upload("pvpMap3", runBytes("pvpMap3"), record("Bo", "dev-b", {{"pvpMap3", 4200}}, 5000)));
    ASSERT_TRUE(after.isObject());
    EXPECT_EQ(after["eventKey"].asString(), "pvp2");
    // Both ratings were equal before the match. The winner gains the 16 points the loser gives up,
    // so their sum stays the same.
    EXPECT_EQ(after["rank"].asInt(), server::ServerStore::kStartRating + 16);
    const Json::Value& rows = after["records"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["name"].asString(), "Bo");
    EXPECT_EQ(rows[0]["totalScore"].asInt(), 300);
    ASSERT_EQ(rows[0]["info"].size(), 1u);
    EXPECT_EQ(rows[0]["info"][0]["bestScore"].asInt(), 4200);
    EXPECT_EQ(rows[1]["info"].size(), 0u);
    EXPECT_EQ(fetch("pvp2", "Ana")["rank"].asInt(), server::ServerStore::kStartRating - 16);

    // Without a match handed out, points only go down by the start charge.
    const Json::Value again = decoded(postForm(
        "/pvp?type=unFinish", {{"eventName", "pvp2"}, {"data", enc(record("Bo", "dev-b", {}, 9999))}}));
    // The upload used up the match, so the claimed 9999 is ignored and the 300 stand. The lower
    // claim after it is not taken at its word either: 300 - 10 = 290, not 100.
    EXPECT_EQ(again["records"][0]["totalScore"].asInt(), 300);
    const Json::Value lower = decoded(postForm(
        "/pvp?type=unFinish", {{"eventName", "pvp2"}, {"data", enc(record("Bo", "dev-b", {}, 100))}}));
    EXPECT_EQ(lower["records"][0]["totalScore"].asInt(), 290);
}

TEST_F(ServerProtocol, MatchingPrefersTheClosestRating)
{
    for (const char* name : {"Ana", "Bo", "Cy", "Di"})
        ASSERT_EQ(registerName(name), "1");
    for (const char* name : {"Ana", "Bo", "Cy"})
        ASSERT_EQ(
            status(upload("pvpMap1", runBytes("pvpMap1"), record(name, std::string("dev-") + name, {}))),
            200);
    // A second connection to the file the server has open, used to set the ratings directly. The
    // busy timeout lets the update wait up to 2 seconds for a lock held by the server, where it
    // would otherwise fail at once.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((m_dir / "server.db").string().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 2000);
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE players SET rating = CASE name WHEN 'Ana' THEN 400 WHEN 'Bo' THEN 1180 "
                           "WHEN 'Cy' THEN 2000 ELSE 1100 END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Di at 1100 is 80 away from Bo, 700 from Ana and 900 from Cy. Ten rounds make a pass by luck
    // unlikely: an even pick among three would name Bo ten times about once in 59,000 tries.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(decoded(match("Di"))["name"].asString(), "Bo");
}

TEST_F(ServerProtocol, EnergyAsksAndGiftsWaitForTheirReceiver)
{
    for (const char* name : {"Ana", "Bo", "Cy"})
        ASSERT_EQ(registerName(name), "1");
    // The extra members come by value, so the name and device added here do not reach the caller's
    // object. An argument of {} starts as null and becomes an object with its first member.
    const auto call = [this](const std::string& type, const std::string& name, Json::Value extra)
    {
        extra["name"] = name;
        extra["udid"] = "dev-" + name;
        return decoded(postForm("/social", {{"type", type}, {"data", enc(Json::FastWriter().write(extra))}}));
    };
    const Json::Value friends = call("friends", "Ana", {})["friends"];
    ASSERT_EQ(friends.size(), 2u);
    EXPECT_EQ(friends[0]["name"].asString(), "Bo");

    Json::Value to;
    to["to"].append("Bo");
    to["to"].append("Ana"); // oneself: skipped
    to["to"].append("Nobody");
    // One of three: Ana is the sender and Nobody is not registered, and neither makes the request
    // fail.
    EXPECT_EQ(call("ask", "Ana", to)["sent"].asInt(), 1);
    const Json::Value inbox = call("inbox", "Bo", {})["requests"];
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0]["kind"].asString(), "ASK_ENERGY");
    EXPECT_EQ(inbox[0]["from"].asString(), "Ana");

    Json::Value back;
    back["to"].append("Ana");
    EXPECT_EQ(call("gift", "Bo", back)["sent"].asInt(), 1);
    const Json::Value gifts = call("inbox", "Ana", {})["requests"];
    ASSERT_EQ(gifts.size(), 1u);
    EXPECT_EQ(gifts[0]["kind"].asString(), "SEND_ENERGY");

    // Only the receiver consumes a request.
    Json::Value ids;
    ids["ids"].append(gifts[0]["id"]);
    EXPECT_EQ(call("consume", "Cy", ids)["consumed"].asInt(), 0);
    EXPECT_EQ(call("consume", "Ana", ids)["consumed"].asInt(), 1);
    EXPECT_EQ(call("inbox", "Ana", {})["requests"].size(), 0u);
    // The gift did not settle the ask it answered; that one stays in the inbox until Bo consumes
    // it.
    EXPECT_EQ(call("inbox", "Bo", {})["requests"].size(), 1u);
}

TEST_F(ServerProtocol, ARestartKeepsNamesResultsRunsAndTheEventCalendar)
{
    ASSERT_EQ(registerName("Ana"), "1");
    ASSERT_EQ(status(postRecord(record("Ana", "dev-a", {{"eventMap11", 420}}))), 200);
    const std::string run = runBytes("pvpMap2");
    ASSERT_EQ(status(upload("pvpMap2", run, record("Ana", "dev-a", {}))), 200);
    // 100 seconds pass before the stop and 100 while nothing runs. The countdown of kPeriod - 200
    // below shows that the event goes on by the clock through the downtime and does not start
    // afresh.
    m_now += 100;
    stopServer();
    m_now += 100;
    startServer();
    EXPECT_EQ(registerName("Ana"), "0");
    const Json::Value answer = fetch("event4", "Ana");
    EXPECT_EQ(answer["records"][0]["totalScore"].asInt(), 420);
    EXPECT_EQ(answer["eventCountDown"].asInt(), kPeriod - 200);
    auto file = download("Ana", "pvpMap2");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, run);
    EXPECT_EQ(status(postRecord(record("Ana", "dev-other", {}))), 403);
}

TEST_F(ServerProtocol, ConcurrentClientsAllGetTheirResultsStored)
{
    constexpr int kClients = 8;
    constexpr int kRounds = 15;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back(
            [&, c]
            {
                const std::string name = "Player" + std::to_string(c);
                if (registerName(name) != "1")
                    ++failures;
                // Scores rise with r, so the last round's c * 100 + 15 is a player's best, and no
                // two players share a total that would leave their order open.
                for (int r = 1; r <= kRounds; ++r)
                    if (status(postRecord(record(name, "dev" + name, {{"eventMap10", c * 100 + r}}))) !=
                            200 ||
                        !fetch("event4", name).isObject())
                        ++failures;
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    const Json::Value rows = fetch("event4", "Player0")["records"];
    ASSERT_EQ(rows.size(), static_cast<unsigned>(kClients));
    // Best first: row 0 is Player7 with 715 and row 7 is Player0 with 15.
    for (int i = 0; i < kClients; ++i)
        EXPECT_EQ(rows[i]["totalScore"].asInt(), (kClients - 1 - i) * 100 + kRounds);
}

} // namespace
