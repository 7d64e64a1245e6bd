// The day-bonus time fetch: each new server day saves one unclaimed row, the same day only
// refreshes the newest row, and anything but a readable status-200 answer stores nothing
// and keeps the fetch repeating. The hub asks on entry and offers the bonus when a row of a
// new day arrives.
#include "net/DayBonusNetworkTime.h"

#include "base/Clock.h"
#include "data/GameUtil.h"
#include "net/HttpClient.h"
#include "node/Scene.h"
#include "save/DBHandler.h"
#include "scene/DayBonusPopWindow.h"
#include "scene/StartMenuLayer.h"
#include "support/HubFixture.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "testing/TestHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace
{

using testsupport::pumpFramesUntil;
using testsupport::waitUntil;

// Drives the fetch over real HTTP against a server inside the test process, first through the
// service alone and then from the hub screen. A test sets the server's answer, starts the fetch,
// pumps frames until the HTTP client has nothing outstanding, and then checks the newest saved
// row, the listener's count or the number of requests. The service, the client and the save are
// singletons shared by the whole process, so the fixtures reset them around each test. The URL has
// to be set before a fetch starts or the hub is entered, since either one sends the request.
constexpr const char* kPath = "/time";
// One interval plus a second, so running the host this long is sure to pass the moment of the next
// repeat.
constexpr float kOneRetry = DayBonusNetworkTime::kRetryInterval + 1.0f;
constexpr int kDay = 20454;
// Days are counted in blocks of 86400 seconds from second 0, so day 20454 ends at 20455 * 86400 =
// 1767312000, which still fits a 32-bit int.
constexpr int kNextDaySec = (kDay + 1) * 86400;

// Builds the three fields in the order the reader takes them: day, first second of the next day,
// server second. answerFor(20454, 1767229200) gives "20454,1767312000,1767229200".
std::string answerFor(int day, int serverSec)
{
    return std::to_string(day) + "," + std::to_string((day + 1) * 86400) + "," + std::to_string(serverSec);
}

struct CountingListener : DayBonusFetchListener
{
    void onDayBonusFetched() override { ++results; }
    int results = 0;
};

class DayBonusTimeTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs without an open save.
    void SetUp() override
    {
        ASSERT_TRUE(reopen());
        host.runScene(eng::Scene::create());
        service()->setUrl(server.url(kPath));
        service()->setListener(&listener);
    }
    // Runs before the fixture's members are destroyed: the service drops its pointer to the
    // listener while that still exists, and the client is gone before the server it talks to.
    void TearDown() override
    {
        DayBonusNetworkTime::destroyInstance();
        eng::HttpClient::destroyInstance();
        db()->close();
    }

    // Looked up on every use instead of being kept, because a test may destroy the instance and
    // the next call then makes a new one.
    static DayBonusNetworkTime* service() { return DayBonusNetworkTime::getInstance(); }
    static DBHandler* db() { return DBHandler::getInstance(); }
    // With an empty table the row comes back with id 0, which the tests read as "no row".
    static DayBonus_DB newest() { return db()->queryLastDayBonus(); }
    bool reopen() { return db()->initWithFile(host.getWritablePath() + DBHandler::kFileName, ""); }
    int requests() const { return server.requestCount(kPath); }
    // The count is a total since the server started, so callers pass the earlier total plus one. A
    // counted request has only reached the server; the second wait pumps frames until the client
    // has also finished with the answer. An ASSERT that fails in here leaves this helper, not the
    // calling test.
    void pumpUntilAnswered(int count)
    {
        ASSERT_TRUE(waitUntil([&] { return requests() >= count; }));
        ASSERT_TRUE(
            pumpFramesUntil([] { return eng::HttpClient::getInstance()->getOutstandingCount() == 0; }));
    }

    // Members are destroyed in reverse order, so the host outlives the server, the log and the
    // listener.
    eng::TestHost host;
    testsupport::LocalHttpServer server;
    testsupport::LogCapture log;
    CountingListener listener;
};

TEST_F(DayBonusTimeTest, AnswerReadsThreeWholeNumbersOnly)
{
    using Day = DayBonusNetworkTime::ServerDay;
    struct Case
    {
        const char* body;
        std::optional<Day> day;
    };
    // Blanks around a number are accepted, and so is 0 for the next day's second, but a day or a
    // server second of 0 is refused. 99999999999 is past the 32-bit range and has to be rejected,
    // not cut down to some other number.
    const Case cases[] = {
        {"20454,1767312000,1767225600", Day{20454, 1767312000, 1767225600}},
        {" 20454 , 1767312000 , 1767225600\n", Day{20454, 1767312000, 1767225600}},
        {"1,0,1767225600", Day{1, 0, 1767225600}},
        {"", std::nullopt},
        {"1,0", std::nullopt},
        {"a,b,c", std::nullopt},
        {"20454,1767312000,", std::nullopt},
        {"20454,1767312000,1767225600,7", std::nullopt},
        {"99999999999,1767312000,1767225600", std::nullopt},
        {"20454,1767312000,99999999999", std::nullopt},
        {"20454,99999999999999999999999,1767225600", std::nullopt},
        {"0,1767312000,1767225600", std::nullopt},
        {"-3,1767312000,1767225600", std::nullopt},
        {"20454,1767312000,0", std::nullopt},
        {"20454,0x10,1767225600", std::nullopt},
        {"<html>maintenance</html>", std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("'") + c.body + "'");
        const std::optional<Day> read = DayBonusNetworkTime::readServerDay(c.body);
        // Has to be an ASSERT: past it, a value in read means c.day has one too, so the
        // dereferences below are valid.
        ASSERT_EQ(read.has_value(), c.day.has_value());
        if (read)
        {
            EXPECT_EQ(read->day, c.day->day);
            EXPECT_EQ(read->nextDaySec, c.day->nextDaySec);
            EXPECT_EQ(read->serverSec, c.day->serverSec);
        }
    }
}

TEST_F(DayBonusTimeTest, TheAnswerSavesARowPerNewDayAndRefreshesTheSameDay)
{
    struct Case
    {
        const char* what;
        std::optional<DayBonus_DB> before; ///< the newest row before the answer
        DayBonus_DB after;                 ///< the newest row after it (bonusSecLocal: now)
    };
    const int serverSec = kDay * 86400 + 3600;
    // A new day takes the next id, 4 to 5, and starts unclaimed; the same day keeps id 4 and its
    // 900 and only moves the next day's second from 5 to 1767312000. The 0 for the local second is
    // a filler that is never compared.
    const Case cases[] = {
        {"no row", std::nullopt, {1, kDay, kNextDaySec, serverSec, 0, false}},
        {"older day",
         DayBonus_DB{4, kDay - 1, kDay * 86400, 900, 800, true},
         {5, kDay, kNextDaySec, serverSec, 0, false}},
        // The same day keeps its claim and the second it was first seen at.
        {"same day, claimed", DayBonus_DB{4, kDay, 5, 900, 800, true}, {4, kDay, kNextDaySec, 900, 0, true}},
        {"same day, unclaimed",
         DayBonus_DB{4, kDay, 5, 900, 800, false},
         {4, kDay, kNextDaySec, 900, 0, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from nothing: a new service that is not fetching, and a save closed
        // before its file is deleted so that reopening creates an empty one.
        DayBonusNetworkTime::destroyInstance();
        service()->setUrl(server.url(kPath));
        db()->close();
        std::filesystem::remove(host.getWritablePath() + DBHandler::kFileName);
        ASSERT_TRUE(reopen());
        if (c.before)
        {
            ASSERT_TRUE(db()->updateDayBonus(*c.before));
        }
        server.answer(kPath, 200, answerFor(kDay, serverSec));
        // The server keeps counting across the cases, so the wait below needs the total from
        // before this fetch.
        const int sent = requests();

        service()->fetchDayBonus();
        EXPECT_TRUE(service()->isFetching());
        pumpUntilAnswered(sent + 1);
        EXPECT_FALSE(service()->isFetching());

        ASSERT_TRUE(reopen()); // saved, not only in memory
        const DayBonus_DB row = newest();
        EXPECT_EQ(row.id, c.after.id);
        EXPECT_EQ(row.bonusDayNet, c.after.bonusDayNet);
        EXPECT_EQ(row.nextBonusSecNet, c.after.nextBonusSecNet);
        EXPECT_EQ(row.bonusSecNet, c.after.bonusSecNet);
        // Compared with the clock and not with the table, since a refresh of the same day also
        // rewrites this field: the 800 stored before must be gone.
        EXPECT_EQ(row.bonusSecLocal, GameUtil::getNowSec());
        EXPECT_EQ(row.claimed, c.after.claimed);
    }
    EXPECT_EQ(listener.results, 0) << "the listener went with the first instance";
}

TEST_F(DayBonusTimeTest, AnAnswerEndsTheFetchAndTellsTheListenerOnce)
{
    server.answer(kPath, 200, answerFor(kDay, kDay * 86400 + 10));
    service()->fetchDayBonus();
    service()->fetchDayBonus(); // already fetching: sends nothing
    pumpUntilAnswered(1);
    EXPECT_EQ(listener.results, 1);
    // Long enough for two repeats, so a timer left running would show up as a second request.
    host.runFor(2 * kOneRetry);
    EXPECT_EQ(requests(), 1) << "the repetition ended with the answer";
}

TEST_F(DayBonusTimeTest, UnreadableAnswersStoreNothingAndTheFetchGoesOn)
{
    struct Case
    {
        int status;
        std::string body;
    };
    // The 500 carries a perfectly readable body, which shows that the status alone is enough to
    // refuse an answer.
    const Case cases[] = {
        {500, answerFor(kDay, kDay * 86400)},         {200, "1,0"}, {200, "a,b,c"},
        {200, "99999999999,99999999999,99999999999"}, {200, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.status) + " '" + c.body + "'");
        server.answer(kPath, c.status, c.body);
        const int sent = requests();
        // Cleared for each case, so the message checked below can't be left over from the one
        // before.
        log.clear();
        // Only the first case starts the fetch. It never ends while the answers are unreadable, so
        // the later cases wait for its timer, and starting it again would send nothing.
        if (!service()->isFetching())
        {
            service()->fetchDayBonus();
        }
        else
        {
            host.runFor(kOneRetry); // the repetition sends the next request
        }
        pumpUntilAnswered(sent + 1);
        EXPECT_TRUE(service()->isFetching());
        EXPECT_TRUE(log.saw("day bonus time:"));
        ASSERT_TRUE(reopen());
        EXPECT_EQ(newest().id, 0) << "no row";
        EXPECT_EQ(listener.results, 0);
    }
    // A good answer after all ends the fetch with a row.
    server.answer(kPath, 200, answerFor(kDay, kDay * 86400));
    const int sent = requests();
    host.runFor(kOneRetry);
    pumpUntilAnswered(sent + 1);
    EXPECT_FALSE(service()->isFetching());
    EXPECT_EQ(newest().id, 1);
    EXPECT_EQ(listener.results, 1);
}

TEST_F(DayBonusTimeTest, WithoutNetworkTheFetchRepeatsAndNothingIsPaid)
{
    // Replaces the URL from SetUp with a port nobody listens on, so the connection itself fails
    // and there is no status to look at.
    service()->setUrl("http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + kPath);
    const int gems = db()->getUserRealGems();
    service()->fetchDayBonus();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        SCOPED_TRACE(attempt);
        // Clearing the log makes every round wait for a new failure, so three rounds prove that
        // the fetch outlives three of them.
        log.clear();
        ASSERT_TRUE(pumpFramesUntil([&] { return log.saw("day bonus time: no answer"); }));
        EXPECT_TRUE(service()->isFetching());
        host.runFor(kOneRetry);
    }
    EXPECT_EQ(newest().id, 0);
    EXPECT_EQ(db()->getUserRealGems(), gems);
    EXPECT_EQ(listener.results, 0);
}

// ---------------------------------------------------------------- on the hub

class DayBonusOnTheHub : public testsupport::HubFixture
{
protected:
    // The URL is set after the base fixture is ready and before any test enters the hub, whose
    // entry sends the request.
    void SetUp() override
    {
        HubFixture::SetUp();
        DayBonusNetworkTime::getInstance()->setUrl(server.url(kPath));
    }
    // The empty scene comes first, so the hub leaves while the service still exists; the base
    // fixture is taken down last.
    void TearDown() override
    {
        host.runScene(eng::Scene::create());
        DayBonusNetworkTime::destroyInstance();
        eng::HttpClient::destroyInstance();
        HubFixture::TearDown();
    }
    // Builds a new hub scene on each call, so a second call counts as a fresh entry; the two
    // frames let the scene change take effect.
    void enterHub()
    {
        host.runScene(StartMenuLayer::scene(false, 0, "", false));
        host.runFrames(2);
    }
    void pumpUntilAnswered(int count)
    {
        ASSERT_TRUE(waitUntil([&] { return server.requestCount(kPath) >= count; }));
        ASSERT_TRUE(
            pumpFramesUntil([] { return eng::HttpClient::getInstance()->getOutstandingCount() == 0; }));
    }
    bool bonusOffered() const { return !host.findNodesOfClass<DayBonusPopWindow>().empty(); }

    testsupport::LocalHttpServer server;
};

TEST_F(DayBonusOnTheHub, ANewDayFetchedOnEntryIsOfferedAndPaidOnce)
{
    const int now = GameUtil::getNowSec();
    // The day ends two hours from now, which lets the test run it out later by moving the clock
    // 7200 seconds.
    const std::string today = "20454," + std::to_string(now + 7200) + "," + std::to_string(now);
    server.route(kPath,
                 [this, today](const httplib::Request&, httplib::Response& response)
                 {
                     server.hold(); // until the hub has been seen without the bonus
                     response.set_content(today, "text/plain");
                 });
    enterHub();
    EXPECT_FALSE(bonusOffered()) << "no row yet";
    server.release();
    pumpUntilAnswered(1);
    host.runFrames(2);
    ASSERT_TRUE(bonusOffered());

    const int gems = db()->getUserRealGems();
    tapNamed("claimButton");
    EXPECT_EQ(db()->getUserRealGems(), gems + 50);

    // Back on the hub the same day: no second fetch until the day is over, no second offer.
    enterHub();
    host.runFrames(10);
    // The saved row's next day is still 7200 seconds ahead, so this entry has no reason to ask.
    EXPECT_EQ(server.requestCount(kPath), 1);
    EXPECT_FALSE(bonusOffered());

    // The server day ran out by the device clock: the next entry asks again and the new
    // day is offered.
    eng::Clock::advance(7200.0);
    // Replaces the holding route, so the second request is answered at once. The new day 20455
    // ends at now + 93600.
    server.answer(kPath, 200,
                  "20455," + std::to_string(now + 7200 + 86400) + "," + std::to_string(now + 7200));
    enterHub();
    pumpUntilAnswered(2);
    host.runFrames(2);
    EXPECT_TRUE(bonusOffered());
    EXPECT_EQ(db()->queryLastDayBonus().id, 2);
}

TEST_F(DayBonusOnTheHub, AnAnswerAfterLeavingTheHubOffersNothingThere)
{
    server.route(kPath,
                 [this](const httplib::Request&, httplib::Response& response)
                 {
                     server.hold();
                     response.set_content("20454,1767312000,1767225600", "text/plain");
                 });
    enterHub();
    // Leaving only counts once the request is inside the handler; otherwise the scene could change
    // before anything was on its way.
    ASSERT_TRUE(waitUntil([&] { return server.holdingCount() == 1; }));
    host.runScene(eng::Scene::create()); // another screen
    host.runFrames(2);
    server.release();
    ASSERT_TRUE(pumpFramesUntil([] { return eng::HttpClient::getInstance()->getOutstandingCount() == 0; }));
    EXPECT_EQ(db()->queryLastDayBonus().id, 1) << "the row is saved all the same";
    EXPECT_FALSE(bonusOffered());
    // The hub has to take itself off as listener when it leaves, or the late answer would be
    // reported to a screen that is gone.
    EXPECT_EQ(DayBonusNetworkTime::getInstance()->getListener(), nullptr);
}

} // namespace
