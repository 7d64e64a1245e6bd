/*
 * Drives the network time service against a local HTTP server and checks what it sends, accepts
 * and stores. A test sets the server's answer, calls fetchTime() and pumps the host's frames until
 * the client has nothing outstanding. The outcome shows in three places: the listener's count, the
 * server's request count and the coin and gem time record, which reopen() rereads from the file
 * where saving matters. Service, client and database are singletons, so TearDown drops them for
 * the next test.
 */
#include "net/TimeBonusNetworkTime.h"

#include "data/GameUtil.h"
#include "net/HttpClient.h"
#include "node/Scene.h"
#include "save/DBHandler.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "testing/TestHost.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using testsupport::pumpFramesUntil;
using testsupport::waitUntil;

constexpr const char* kPath = "/time";
/// A little more than the repetition's interval, so the timer surely fires once.
constexpr float kOneRetry = TimeBonusNetworkTime::kRetryInterval + 1.0f;

// Counts the calls instead of setting a flag, so a result told twice shows up as 2.
struct CountingListener : NetTimeListener
{
    void onNetTimeResult() override { ++results; }
    int results = 0;
};

class NetworkTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(reopen());
        host.runScene(eng::Scene::create());
        service()->setUrl(server.url(kPath));
    }
    void TearDown() override
    {
        // The service goes first: it holds a plain pointer to the fixture's listener and sends
        // through the client. The records close last.
        TimeBonusNetworkTime::destroyInstance();
        eng::HttpClient::destroyInstance();
        db()->close();
    }

    static TimeBonusNetworkTime* service() { return TimeBonusNetworkTime::getInstance(); }
    static DBHandler* db() { return DBHandler::getInstance(); }
    static CoinGemTimeBonus_DB& jars() { return db()->queryCoinGemTimeBonusDB(); }
    static int now() { return GameUtil::getNowSec(); }
    /// Reloads the records from the file, as the next start would.
    bool reopen() { return db()->initWithFile(host.getWritablePath() + DBHandler::kFileName, ""); }
    int requests() const { return server.requestCount(kPath); }
    /// A network-time answer whose server second is `serverSec`.
    void answerWithServerSec(int serverSec)
    {
        // The service takes its time from the third comma-separated field; the closing newline
        // must not spoil the number.
        server.answer(kPath, 200, "20454,1767312000," + std::to_string(serverSec) + "\n");
    }
    /// Waits until `count` requests have been answered and delivered.
    void pumpUntilAnswered(int count)
    {
        // The server counts a request before its answer has reached the service, so a second wait
        // pumps frames until nothing is outstanding. A failed ASSERT here leaves this helper only;
        // the calling test runs on.
        ASSERT_TRUE(waitUntil([&] { return requests() >= count; }));
        ASSERT_TRUE(
            pumpFramesUntil([] { return eng::HttpClient::getInstance()->getOutstandingCount() == 0; }));
    }

    eng::TestHost host;
    testsupport::LocalHttpServer server;
    testsupport::LogCapture log;
    CountingListener listener;
};

TEST_F(NetworkTimeTest, AnAnswerConfirmsTheClockSavesItAndEndsTheFetch)
{
    const int serverSec = now() + 4000; // the first answer confirms whatever the drift
    answerWithServerSec(serverSec);
    service()->setListener(&listener);
    service()->fetchTime();
    EXPECT_TRUE(service()->isFetching());
    pumpUntilAnswered(1);

    EXPECT_EQ(listener.results, 1);
    EXPECT_FALSE(service()->isFetching());
    // Rereading the file makes the checks below see what was saved, not what the service left in
    // memory.
    ASSERT_TRUE(reopen());
    EXPECT_TRUE(jars().timeValid);
    EXPECT_EQ(jars().lastestSecNet, serverSec);
    EXPECT_EQ(jars().lastestSecLocal, now());

    // The repetition ended with the answer.
    host.runFor(2 * TimeBonusNetworkTime::kRetryInterval);
    // Two intervals have passed, so a timer still running would have sent at least one more
    // request.
    EXPECT_EQ(requests(), 1);
}

TEST_F(NetworkTimeTest, TheServerSecondChecksTheDeviceClock)
{
    struct Case
    {
        int lastServerSec; ///< 0: never synchronised
        int drift;         ///< how far the device clock ran ahead of the server since then
        bool confirmed;
    };
    // The limit is 180 seconds, itself excluded, in both directions. With drift 179 the device
    // counts 1000 seconds since the last answer and the server 821, which is accepted; with -180
    // the server counts 1180, which is refused. The first case has no earlier answer to compare
    // with, so even 5000 passes.
    for (const Case c : {Case{0, 5000, true}, Case{1767000000, 179, true}, Case{1767000000, 180, false},
                         Case{1767000000, -180, false}})
    {
        SCOPED_TRACE("drift " + std::to_string(c.drift));
        constexpr int kSinceLastAnswer = 1000;
        // Filled by position: last server and device seconds, the two claim times, coins, gems,
        // and the valid flag, which starts false so that a confirmation has to set it.
        jars() = CoinGemTimeBonus_DB{
            c.lastServerSec, now() - kSinceLastAnswer, now() - 900, now() - 800, 30, 4, false};
        ASSERT_TRUE(db()->updateCoinGemBonusDB(jars()));
        const int serverSec = (c.lastServerSec ? c.lastServerSec : now()) + kSinceLastAnswer - c.drift;
        answerWithServerSec(serverSec);
        // The server keeps counting across the cases, so each one waits for a count relative to
        // this.
        const int sent = requests();
        service()->fetchTime();
        pumpUntilAnswered(sent + 1);

        ASSERT_FALSE(service()->isFetching());
        ASSERT_TRUE(reopen());
        EXPECT_EQ(jars().timeValid, c.confirmed);
        // A refused clock empties both jars and restarts both claim times at now. The new pair of
        // seconds is stored either way, so the next check measures from this answer.
        EXPECT_EQ(jars().curCoin, c.confirmed ? 30 : 0);
        EXPECT_EQ(jars().curGem, c.confirmed ? 4 : 0);
        EXPECT_EQ(jars().claimCoinSec, c.confirmed ? now() - 900 : now());
        EXPECT_EQ(jars().claimGemSec, c.confirmed ? now() - 800 : now());
        EXPECT_EQ(jars().lastestSecNet, serverSec);
        EXPECT_EQ(jars().lastestSecLocal, now());
    }
}

TEST_F(NetworkTimeTest, AnswersWithoutAValidTimeKeepTheFetchRepeating)
{
    struct Case
    {
        int status;
        std::string body;
    };
    // The first body is well formed and fails on its status alone. The others lack the third field
    // or hold something there that is not wholly a positive number.
    const Case cases[] = {
        {500, "20454,1767312000,1767225600"},
        {404, ""},
        {200, "20454,1767312000"},
        {200, "20454,1767312000,soon"},
        {200, "20454,1767312000,"},
        {200, "20454,1767312000,17672256x0"},
        {200, "20454,1767312000,-5"},
        {200, "<html>maintenance</html>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.status) + " '" + c.body + "'");
        // A fresh service for each case; the one before is still fetching, and its timer would add
        // requests to this case's count.
        TimeBonusNetworkTime::destroyInstance();
        service()->setUrl(server.url(kPath));
        service()->setListener(&listener);
        jars().timeValid = false;
        jars().lastestSecNet = 0;
        server.answer(kPath, c.status, c.body);
        const int sent = requests();
        log.clear();

        service()->fetchTime();
        pumpUntilAnswered(sent + 1);
        EXPECT_TRUE(service()->isFetching());
        EXPECT_FALSE(jars().timeValid);
        EXPECT_EQ(jars().lastestSecNet, 0);
        EXPECT_EQ(listener.results, 0);
        EXPECT_TRUE(log.saw("network time:"));

        host.runFor(kOneRetry);
        pumpUntilAnswered(sent + 2);
        EXPECT_EQ(requests(), sent + 2);
    }

    // A good answer after all ends it.
    answerWithServerSec(now());
    // The last case's service is still fetching, so its own timer picks up the good answer without
    // another fetchTime().
    const int sent = requests();
    host.runFor(kOneRetry);
    pumpUntilAnswered(sent + 1);
    EXPECT_FALSE(service()->isFetching());
    EXPECT_TRUE(jars().timeValid);
    EXPECT_EQ(listener.results, 1);
}

TEST_F(NetworkTimeTest, ASecondFetchWhileOneRunsSendsNothing)
{
    server.answer(kPath, 503, "busy");
    service()->fetchTime();
    service()->fetchTime();
    pumpUntilAnswered(1);
    service()->fetchTime(); // still fetching after a refused answer
    // Gives a wrongly sent request time to reach the server before the count is checked.
    host.runFrames(10);
    EXPECT_EQ(requests(), 1);

    // One repetition, not one per call.
    host.runFor(kOneRetry);
    pumpUntilAnswered(2);
    host.runFrames(10);
    EXPECT_EQ(requests(), 2);
}

TEST_F(NetworkTimeTest, OneFetchIsAnsweredOnceWhenItsRequestsOverlap)
{
    // The first request is still out when the repetition sends the second.
    server.route(kPath,
                 [this](const httplib::Request&, httplib::Response& response)
                 {
                     // Keeps each request waiting in its handler until release(), so the first is
                     // still unanswered when the timer sends the second.
                     server.hold();
                     response.set_content("20454,1767312000," + std::to_string(eng::TestHost::kStartSeconds),
                                          "text/plain");
                 });
    service()->setListener(&listener);
    service()->fetchTime();
    host.runFor(kOneRetry);
    ASSERT_TRUE(waitUntil([&] { return server.holdingCount() == 2; }));

    server.release();
    ASSERT_TRUE(pumpFramesUntil([] { return eng::HttpClient::getInstance()->getOutstandingCount() == 0; }));
    // Both answers have been delivered by now. The first ended the fetch, so the second must not
    // reach the listener.
    EXPECT_EQ(listener.results, 1);
    EXPECT_FALSE(service()->isFetching());
}

TEST_F(NetworkTimeTest, AListenerThatLeftIsNotTold)
{
    answerWithServerSec(now());
    service()->setListener(&listener);
    service()->fetchTime();
    service()->setListener(nullptr);
    pumpUntilAnswered(1);
    // The answer is still used for the record; only the telling is dropped.
    EXPECT_TRUE(jars().timeValid);
    EXPECT_EQ(listener.results, 0);
}

TEST_F(NetworkTimeTest, TheClientShuttingDownWithARequestInFlightEndsNothingBadly)
{
    server.route(kPath,
                 [this](const httplib::Request&, httplib::Response& response)
                 {
                     server.hold();
                     response.set_content("20454,1767312000,1767225600", "text/plain");
                 });
    service()->setListener(&listener);
    service()->fetchTime();
    ASSERT_TRUE(waitUntil([&] { return server.holdingCount() == 1; }));

    eng::HttpClient::getInstance()->shutdown();
    EXPECT_EQ(server.holdingCount(), 1); // it did not wait for the answer
    server.release();
    // Frames run after the release, so a late answer would be delivered here if the client still
    // passed it on.
    host.runFrames(30);
    EXPECT_EQ(listener.results, 0);
    EXPECT_FALSE(jars().timeValid);

    // The repetition goes on and finds the client gone: nothing is sent, nothing breaks.
    host.runFor(kOneRetry);
    EXPECT_EQ(requests(), 1);
    EXPECT_TRUE(service()->isFetching());
    EXPECT_TRUE(log.saw("shut down"));
}

} // namespace
