// Head-to-head matches on the client: the points at stake, the reading of match answers, the
// window's match button and opening rules, and servers that do not play fair.
#include "NetEventFixture.h"

#include "net/DownloadReplay.h"
#include "net/EventInfo.h"
#include "net/PVPEventMatchInfo.h"
#include "net/PVPMatch.h"
#include "net/UploadReplay.h"
#include "platform/FileUtils.h"
#include "replay/TurveloRepObj.h"
#include "support/RunBytes.h"
#include "support/TestSupport.h"

#include <climits>
#include <filesystem>
#include <mutex>
#include <thread>

namespace
{

using namespace std::chrono_literals;

using testsupport::runBytes;

// The three arguments are pasted in as raw JSON, so a text needs its own quotes: 1200 is a number,
// "\"1200\"" a text, and null, {} or an array also fit. This lets a case give a member the wrong
// type without building the rest by hand.
std::string matchJson(const std::string& rank, const std::string& map, const std::string& name = "\"Rival\"")
{
    return R"({"matchedRank": )" + rank + R"(, "matchedMap": )" + map + R"(, "name": )" + name +
           R"(, "country": "fr", "totalScore": 420, "info": [{"mapKey": "pvpMap1", "bestScore": 9}]})";
}

/// A head-to-head window as far as the services see it: it takes the match as the window
/// does, and counts what it hears.
struct PVPWindow : EventResultListener, DownloadReplayListener, UploadReplayListener
{
    // Counts answers to plain event requests. The upload test expects it to stay 0, since the
    // answer to an upload is reported through onUploadReplaySuccess instead.
    void onEventResult() override { ++eventResults; }
    void onDownloadReplaySuccess(std::string mapKey) override
    {
        downloaded.push_back(mapKey);
        // The match is taken inside the notification, so a download that is reported costs the fee
        // at once, and one that is not reported costs nothing. downloaded and taken grow together,
        // one entry per call.
        taken.push_back(PVPMatch::takeMatch(mapKey));
    }
    void onUploadReplaySuccess() override { ++uploads; }

    int eventResults = 0;
    int uploads = 0;
    std::vector<std::string> downloaded;
    std::vector<PVPMatch::MatchTaken> taken;
};

class PVPFixture : public NetEventFixture
{
protected:
    static std::filesystem::path writable(const std::string& name)
    {
        return eng::FileUtils::getInstance()->getWritablePath() + name;
    }
    // Stores the first count keys of kMaps as unlocked, so count must not exceed the length of
    // kMaps. A failed ASSERT leaves this helper but not the test that called it.
    static void unlockPVPMaps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            MapInfo_DB map;
            map.key = PVPMatch::kMaps[static_cast<size_t>(i)];
            ASSERT_TRUE(db()->updateMap(map));
        }
    }
    // Energy is changed through the reference that the database hands out, while the user record
    // is a copy. Both are written back, and without updateUser the new coins would be lost with
    // the copy.
    static void setPlayer(int energy, int coins)
    {
        Energy_DB& stored = db()->queryEnergy();
        stored.energy = energy;
        ASSERT_TRUE(db()->updateEnergy(stored));
        UserInfo_DB user = db()->getUserInfo();
        user.coin = coins;
        ASSERT_TRUE(db()->updateUser(user));
    }
    // Builds a record as if it had been stored secondsAgo before the test clock's start. With
    // countdownNet 5000 and secondsAgo 41, the event has 4959 seconds left.
    static Event_DB pvpRecord(int flag, int countdownNet, int secondsAgo, int bestScore = 0)
    {
        Event_DB event = Event_DB::fresh(kPVPEventKey);
        event.flag = flag;
        event.countdownNet = countdownNet;
        event.timeLocal = static_cast<int>(kClientStart) - secondsAgo;
        event.bestScore = bestScore;
        return event;
    }

    PVPWindow window;
};

} // namespace

TEST(PVPMatchPoints, WinPointsFollowTheRatingGapAndTheLossIsFixed)
{
    struct Case
    {
        int rating;
        int opponent;
        float win;
    };
    // The floor of 20 applies before the rating multiplier and the cap of 300 after it. For 1000
    // against 1090 the floor gives 20 x 1.5 = 30. For 600 against 560 the gap of 40 gives 40 + 30
    // x 30 / 8 = 152.5, and (100 + 152.5) x 1.5 = 378.75 is cut to 300. The rows with INT_MIN and
    // INT_MAX have a gap wider than an int, and a negative rating keeps the multiplier at 1.0.
    const Case cases[] = {
        {0, 0, 100.0f},       // even: the base, multiplier 1.0 at rating 0
        {400, 400, 140.0f},   // rating 400: x 1.4
        {600, 600, 150.0f},   // rating 600: x 1.5
        {2000, 2000, 150.0f}, // and no more above
        {0, -10, 110.0f},     // a gap of 10 counts linearly
        {0, 10, 90.0f},       //
        {0, -30, 180.0f},     // beyond 10 by its square: 30 + 20 x 20 / 8 = 80
        {0, 150, 20.0f},      // -150 - 140 x 140 / 8 <= -80: the floor
        {500, 505, 142.5f},   // (100 - 5) x 1.5
        {1000, 1090, 30.0f},  // the floor, x 1.5
        {1090, 1000, 300.0f}, // 90 + 800 + 100, capped
        {600, 560, 300.0f},   // 252.5 x 1.5, capped
        // Ratings from the server are outside input: no overflow, no win below the floor.
        {INT_MAX, INT_MIN, 300.0f},
        {INT_MIN, INT_MAX, 20.0f},
        {-5000, -5000, 100.0f},
    };
    for (const Case& c : cases)
    {
        const PVPMatchPoints points = PVPMatchPoints::of(c.rating, c.opponent);
        EXPECT_FLOAT_EQ(points.win, c.win) << c.rating << " vs " << c.opponent;
        // The loss is the same whatever the ratings are. It is also the amount that
        // chargeRaceStart takes from the record.
        EXPECT_FLOAT_EQ(points.lose, -10.0f) << c.rating << " vs " << c.opponent;
    }
}

TEST(PVPMatchAnswer, MembersReadByTypeAndOthersReadEmptyOrSaturated)
{
    struct Case
    {
        std::string json;
        int rank;
        const char* map;
        const char* name;
    };
    // Texts and numbers are treated differently. A rank sent as text reads as 0, which later
    // counts as no opponent, while a map sent as the number 3 reads as "3". Arrays, objects, null
    // and absent members give an empty text, and numbers beyond int stop at INT_MAX or INT_MIN.
    const Case cases[] = {
        {matchJson("1200", "\"pvpMap3\""), 1200, "pvpMap3", "Rival"},
        {matchJson("\"1200\"", "\"pvpMap3\""), 0, "pvpMap3", "Rival"}, // a text is no number
        {matchJson("1e300", "3", "null"), INT_MAX, "3", ""},
        {matchJson("-1e300", "[\"pvpMap1\"]", "{}"), INT_MIN, "", ""},
        {R"({"matchedMap": "pvpMap1"})", 0, "pvpMap1", ""},
        {"[1, 2]", 0, "", ""},
        {"not json", 0, "", ""},
        {"", 0, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        const PVPEventMatchInfo match = GameUtil::getMatchResult(c.json);
        EXPECT_EQ(match.matchedRank, c.rank);
        EXPECT_EQ(match.matchedMap, c.map);
        EXPECT_EQ(match.name, c.name);
    }
    const PVPEventMatchInfo match = GameUtil::getMatchResult(matchJson("7", "\"pvpMap1\""));
    EXPECT_EQ(match.country, "fr");
    EXPECT_EQ(match.totalScore, 420);
    // The info array stays packed in the match until getUserEventInfo turns it into entries found
    // by their mapKey.
    EXPECT_EQ(GameUtil::getUserEventInfo(match.info).at("pvpMap1").bestScore, 9);
}

// The checks run in a fixed order: a locked map first, then energy, then coins, and a request goes
// out when all three pass. The row that is both poor and tired shows the order, as it still gets
// the locked map offered.
TEST_F(PVPFixture, TheMatchButtonOffersALockedMapOrAsksForWhatIsMissingBeforeAsking)
{
    using S = PVPMatch::MatchStep;
    struct Case
    {
        const char* what;
        int unlocked;
        int energy;
        int coins;
        S step;
        const char* mapKey;
        int need;
    };
    // A match needs five unlocked maps, 3 energy and 50 coins, and the rows stand on both sides of
    // these limits. The map offered is the first one still locked, so with four unlocked it is
    // pvpMap5.
    const Case cases[] = {
        {"none unlocked", 0, 10, 500, S::OfferLockedMap, "pvpMap1", 0},
        {"four unlocked", 4, 10, 500, S::OfferLockedMap, "pvpMap5", 0},
        {"four unlocked, poor and tired", 4, 0, 0, S::OfferLockedMap, "pvpMap5", 0},
        {"energy 2", 5, 2, 500, S::OpenEnergyWindow, "", 0},
        {"energy 3, 49 coins", 5, 3, 49, S::OpenNotEnoughCoins, "", 50},
        {"energy 3, 50 coins", 5, 3, 50, S::AskForMatch, "", 0},
    };
    testsupport::LocalHttpServer server;
    // Rank 0 and an empty map mean no opponent, so no download follows. A download would go to the
    // same path and spoil the count of one request per press.
    server.answer("/pvp", 200, enciphered(matchJson("0", "\"\"")));
    DownloadReplay::getInstance()->setBaseUrl(server.url("/"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Takes out what the previous case unlocked, so that the number of unlocked maps is
        // exactly the one in the row.
        for (const char* key : PVPMatch::kMaps)
            db()->getMapInfoMap().erase(key);
        unlockPVPMaps(c.unlocked);
        setPlayer(c.energy, c.coins);
        // The server's count runs on through all cases, so the test compares the difference and
        // not the total.
        const int asked = server.requestCount("/pvp");
        const PVPMatch::MatchButton button = PVPMatch::pressMatchButton(&window);
        // The request is sent in the background, so the count and the listener are read after the
        // answers are in.
        ASSERT_TRUE(allAnswered());
        EXPECT_EQ(button.step, c.step);
        EXPECT_EQ(button.mapKey, c.mapKey);
        EXPECT_EQ(button.need, c.need);
        if (c.step == S::OpenNotEnoughCoins)
        {
            EXPECT_EQ(button.have, c.coins);
        }
        EXPECT_EQ(server.requestCount("/pvp") - asked, c.step == S::AskForMatch ? 1 : 0);
        EXPECT_EQ(DownloadReplay::getInstance()->getListener(), c.step == S::AskForMatch ? &window : nullptr);
        EXPECT_EQ(db()->getUserRealCoins(), c.coins) << "nothing is paid for asking";
        // Clears the listener so that the next case can tell whether its own press has set it.
        DownloadReplay::getInstance()->setListener(nullptr);
    }
}

TEST_F(PVPFixture, OnOpeningTheWindowUploadsWhatIsUnsentAndFetchesWhatIsStale)
{
    using S = PVPMatch::OpenStep;
    constexpr int kSynced = Event_DB::kSynced;
    struct Case
    {
        const char* what;
        int flag;
        int countdownNet;
        int secondsAgo;
        const char* pending;
        S step;
        bool ended;
    };
    // The rows sit on the limits. An unsent record waits below 40 seconds and is uploaded above
    // 40; at exactly 40 the fetch rules decide. A synced record is shown up to 1800 seconds and
    // fetched from 1801. The event has ended once the record's age reaches countdownNet, as with
    // 100 and 100. An ended event that is unsent is fetched rather than uploaded, and a settled
    // one is shown as stored.
    const Case cases[] = {
        {"unsent, 39 s ago", 0, 5000, 39, "pvpMap2", S::WaitForUpload, false},
        {"unsent, 40 s: the fetch rules decide", 0, 5000, 40, "pvpMap2", S::ShowStored, false},
        {"unsent, 41 s, a pending map", 0, 5000, 41, "pvpMap2", S::Upload, false},
        {"unsent, 41 s, no pending map", 0, 5000, 41, "", S::UploadUnfinished, false},
        {"unsent, ended", 0, 30, 41, "pvpMap2", S::Fetch, true},
        {"never stored", kSynced | Event_DB::kRefreshWanted, 10, 0, "", S::Fetch, false},
        {"synced, fresh", kSynced, 5000, 1800, "pvpMap2", S::ShowStored, false},
        {"synced, stale", kSynced, 5000, 1801, "", S::Fetch, false},
        {"ended and settled", kSynced | Event_DB::kSettled, 100, 100, "", S::ShowStored, true},
    };
    for (const Case& c : cases)
    {
        // The decision takes the record, the time and the pending map as arguments, so the rows
        // need nothing stored. It goes by age alone; open also looks at whether an upload is
        // really on its way.
        const PVPMatch::Opening opening = PVPMatch::decideOpening(
            pvpRecord(c.flag, c.countdownNet, c.secondsAgo), static_cast<int>(kClientStart), c.pending);
        EXPECT_EQ(opening.step, c.step) << c.what;
        EXPECT_EQ(opening.eventEnded, c.ended) << c.what;
    }
}

TEST_F(PVPFixture, TheFeeIsTakenOnceTheRunReadsAndOnlyThen)
{
    setPlayer(10, 120);
    const std::string run = runBytes("pvpMap2");
    // The opponent's run is kept as the map key with _1 added. The player's own run, which is the
    // one uploaded, has the plain name pvpMap2.rep.
    testsupport::writeFile(writable("pvpMap2_1.rep"), run);
    EXPECT_EQ(PVPMatch::takeMatch("pvpMap2"), PVPMatch::MatchTaken::Taken);
    EXPECT_EQ(db()->getUserRealCoins(), 70);
    // Opens the save file again, so the 70 coins (120 - 50) are read from disk and not from
    // memory.
    ASSERT_TRUE(openSave(host.getWritablePath() + DBHandler::kFileName));
    EXPECT_EQ(db()->getUserRealCoins(), 70) << "the fee is saved";

    EXPECT_EQ(PVPMatch::takeMatch("pvpMap3"), PVPMatch::MatchTaken::NotARun) << "no file";
    testsupport::writeFile(writable("pvpMap3_1.rep"), "not a run");
    EXPECT_EQ(PVPMatch::takeMatch("pvpMap3"), PVPMatch::MatchTaken::NotARun);
    // The key must be one of the map keys as it stands; a key with a path in it is turned down
    // like an absent file.
    EXPECT_EQ(PVPMatch::takeMatch("../pvpMap2"), PVPMatch::MatchTaken::NotARun);
    EXPECT_EQ(db()->getUserRealCoins(), 70);

    // The run for pvpMap2 is still in place and readable, so the single missing coin is the reason
    // for the refusal, and the 49 coins stay as they are.
    setPlayer(10, 49);
    EXPECT_EQ(PVPMatch::takeMatch("pvpMap2"), PVPMatch::MatchTaken::CoinsShort);
    EXPECT_EQ(db()->getUserRealCoins(), 49);
}

TEST_F(PVPFixture, ARaceStartChargesTheLossOfTheMatchAndMarksTheRecordUnsent)
{
    ASSERT_TRUE(db()->updateEventDB(pvpRecord(Event_DB::kSynced | Event_DB::kSettled, 5000, 100, 25)));
    // The loss is booked when the race starts, so leaving a race halfway does not avoid it: 25 -
    // 10 = 15. Removing kSynced makes a later opening send the record, while kSettled is left
    // alone.
    PVPMatch::chargeRaceStart();
    const Event_DB charged = db()->getEventInfo(kPVPEventKey);
    EXPECT_EQ(charged.bestScore, 15);
    EXPECT_EQ(charged.flag, Event_DB::kSettled);
    EXPECT_EQ(charged.timeLocal, static_cast<int>(kClientStart) - 100) << "the event still ends when it did";

    // INT_MIN + 3 less 10 would fall below the range of int, so the score has to stop at INT_MIN.
    ASSERT_TRUE(db()->updateEventDB(pvpRecord(Event_DB::kSynced, 5000, 100, INT_MIN + 3)));
    PVPMatch::chargeRaceStart();
    EXPECT_EQ(db()->getEventInfo(kPVPEventKey).bestScore, INT_MIN) << "no wrap";
}

// ---------------------------------------------------------------- a hostile server

namespace
{

// Answers both steps of a match from one route. The handler picks m_match or m_download by the
// request's type and records the request. A test sets the pair with serve, lets the client run
// until all is answered, and then looks at the requests, the files and the window.
class HostilePVPServer : public PVPFixture
{
protected:
    void SetUp() override
    {
        PVPFixture::SetUp();
        DownloadReplay::getInstance()->setBaseUrl(server.url("/"));
        UploadReplay::getInstance()->setBaseUrl(server.url("/"));
        DownloadReplay::getInstance()->setListener(&window);
        UploadReplay::getInstance()->setListener(&window);
        unlockPVPMaps(5);
        setPlayer(10, 500);
        // The earlier run must differ from the one the cases serve, or a file that was overwritten
        // would go unnoticed.
        m_previousRun = runBytes("pvpMap1", 2);
        testsupport::writeFile(writable("pvpMap1_1.rep"), m_previousRun);
        server.route("/pvp",
                     [this](const httplib::Request& request, httplib::Response& response)
                     {
                         // The handler runs on a server thread while the test reads and replaces
                         // the same members, so both sides take this lock.
                         std::lock_guard<std::mutex> lock(m_mutex);
                         m_requests.push_back(request);
                         const bool download = request.get_param_value("type") == "download";
                         const Reply& reply = download ? m_download : m_match;
                         response.status = reply.status;
                         if (reply.endless)
                             response.set_chunked_content_provider(
                                 "application/octet-stream",
                                 [](size_t, httplib::DataSink& sink)
                                 {
                                     // The blocks never end by themselves; the stream stops when
                                     // the write fails because the client has hung up. With a
                                     // limit of 64 KiB, the fifth block of 16 KiB goes over it.
                                     // The provider captures nothing, as it runs after the handler
                                     // has returned and given up the lock.
                                     const std::string block(16 * 1024, 'r');
                                     return sink.write(block.data(), block.size());
                                 });
                         else if (reply.slow)
                             response.set_chunked_content_provider("application/octet-stream",
                                                                   [](size_t offset, httplib::DataSink& sink)
                                                                   {
                                                                       // One byte each 50 ms makes about 30 bytes in 1500
                                                                       // ms, far below the size limit, so it is the time
                                                                       // limit that has to end this download.
                                                                       std::this_thread::sleep_for(50ms);
                                                                       return offset < 1024 * 1024 &&
                                                                              sink.write("r", 1);
                                                                   });
                         else
                             response.set_content(reply.body, "application/octet-stream");
                     });
    }

    // The cases fill this by position, as in {200, "", false, true} for a slow reply, so the order
    // of the members matters.
    struct Reply
    {
        int status = 200;
        std::string body;
        bool endless = false;
        bool slow = false;
    };
    // Sets both replies and forgets the earlier requests under one lock, so requests() and
    // downloads() speak of the current case alone.
    void serve(Reply match, Reply download)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_match = std::move(match);
        m_download = std::move(download);
        m_requests.clear();
    }
    // Returns a copy, so the caller can go through it without the lock while the server may still
    // add to the original.
    std::vector<httplib::Request> requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    int downloads()
    {
        int count = 0;
        // Goes through the copy from requests(), which takes the lock itself. Holding m_mutex here
        // as well would lock it twice, which std::mutex does not allow.
        for (const httplib::Request& request : requests())
            count += request.get_param_value("type") == "download" ? 1 : 0;
        return count;
    }
    /// Nothing is left in the writable folder but the save and the runs.
    static std::vector<std::string> strayFiles()
    {
        std::vector<std::string> stray;
        for (const auto& entry :
             std::filesystem::directory_iterator(eng::FileUtils::getInstance()->getWritablePath()))
        {
            const std::string name = entry.path().filename().string();
            // Names with .part are the leftovers looked for: a download that failed or was
            // overtaken must not leave one behind.
            if (name.find(".part") != std::string::npos)
                stray.push_back(name);
        }
        return stray;
    }

    testsupport::LogCapture log;
    std::string m_previousRun;
    std::mutex m_mutex;
    Reply m_match;
    Reply m_download;
    std::vector<httplib::Request> m_requests;
    // Last, so it stops before what its handler uses goes.
    testsupport::LocalHttpServer server;
};

} // namespace

TEST_F(HostilePVPServer, BadMatchesAndBadRunsLeaveThePreviousRunAndTheCoinsAndTellNobody)
{
    // The limits are small so that the endless reply soon meets the size limit and the slow one
    // the time limit, and the test stays short.
    DownloadReplay::getInstance()->setDownloadLimits(64 * 1024, 1500ms);
    const std::string good = enciphered(matchJson("1100", "\"pvpMap1\""));
    const std::string run = runBytes("pvpMap1");
    struct Case
    {
        const char* what;
        Reply match;
        Reply download;
        int downloads;
    };
    // Up to the endless match, the match itself is refused and no download is asked for. After
    // that the match is good and one download is made, which then fails. A rating sent as text
    // reads as 0 and so as no opponent. The huge rating becomes INT_MAX and counts as an opponent,
    // so that case gets as far as its run, which lacks the last 5 bytes.
    const Case cases[] = {
        {"map key ../x", {200, enciphered(matchJson("1100", "\"../x\""))}, {200, run}, 0},
        {"map key pvpMap9", {200, enciphered(matchJson("1100", "\"pvpMap9\""))}, {200, run}, 0},
        {"map key pvpMap1/../../a",
         {200, enciphered(matchJson("1100", "\"pvpMap1/../../a\""))},
         {200, run},
         0},
        {"empty map key", {200, enciphered(matchJson("1100", "\"\""))}, {200, run}, 0},
        {"map key of another kind", {200, enciphered(matchJson("1100", "\"challenge1\""))}, {200, run}, 0},
        {"no opponent", {200, enciphered(matchJson("0", "\"pvpMap1\""))}, {200, run}, 0},
        {"rating as text", {200, enciphered(matchJson("\"1100\"", "\"pvpMap1\""))}, {200, run}, 0},
        {"match status 500", {500, good}, {200, run}, 0},
        {"match status 404", {404, good}, {200, run}, 0},
        {"match not hex", {200, "{\"matchedRank\": 1100, \"matchedMap\": \"pvpMap1\"}"}, {200, run}, 0},
        {"match without body", {200, ""}, {200, run}, 0},
        {"match endless", {200, "", true}, {200, run}, 0},
        {"download status 404", {200, good}, {404, run}, 1},
        {"download status 500", {200, good}, {500, run}, 1},
        {"download of no run", {200, good}, {200, "<html>busy</html>"}, 1},
        {"download empty", {200, good}, {200, ""}, 1},
        {"download of another map's run", {200, good}, {200, runBytes("pvpMap2")}, 1},
        {"download too large", {200, good}, {200, runBytes("pvpMap1", 6000)}, 1},
        {"download endless", {200, good}, {200, "", true}, 1},
        {"download too slow", {200, good}, {200, "", false, true}, 1},
        {"huge rating, run cut short",
         {200, enciphered(matchJson("1e300", "\"pvpMap1\""))},
         {200, run.substr(0, run.size() - 5)},
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        serve(c.match, c.download);
        DownloadReplay::getInstance()->matchRequest(kPVPEventKey, "Alda");
        ASSERT_TRUE(allAnswered());
        EXPECT_EQ(downloads(), c.downloads);
        // The new run may replace the old one only after it has been checked in full, so after a
        // failure the old bytes must be there unchanged.
        EXPECT_EQ(testsupport::readBytes(writable("pvpMap1_1.rep")),
                  std::vector<uint8_t>(m_previousRun.begin(), m_previousRun.end()));
        EXPECT_TRUE(window.downloaded.empty());
        // The fee is paid in the window's callback, so 500 coins also show that nothing was taken
        // along the way.
        EXPECT_EQ(db()->getUserRealCoins(), 500);
        EXPECT_TRUE(strayFiles().empty());
        EXPECT_TRUE(std::filesystem::exists(writable(DBHandler::kFileName)));
    }

    // A sound match replaces the run, tells the window once, and costs the fee once; the
    // values it sends arrive as they were, whatever they hold.
    serve({200, enciphered(matchJson("1100", "\"pvpMap1\"", "\"Al & Co=1%\""))}, {200, run});
    // The characters ? and & would break up a query or a form if they were sent as they are, and
    // the same goes for &, = and % in the opponent's name.
    DownloadReplay::getInstance()->matchRequest(kPVPEventKey, "Brin?&x");
    ASSERT_TRUE(allAnswered());
    EXPECT_EQ(testsupport::readBytes(writable("pvpMap1_1.rep")),
              std::vector<uint8_t>(run.begin(), run.end()));
    EXPECT_EQ(window.downloaded, std::vector<std::string>{"pvpMap1"});
    EXPECT_EQ(window.taken, std::vector<PVPMatch::MatchTaken>{PVPMatch::MatchTaken::Taken});
    // 500 less one fee of 50; paying twice would leave 400.
    EXPECT_EQ(db()->getUserRealCoins(), 450);
    EXPECT_EQ(DownloadReplay::getInstance()->getMatchInfo().matchedRank, 1100);
    const std::vector<httplib::Request> sent = requests();
    // Must hold before the two entries are read by index: the match request comes first and the
    // download second.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].get_param_value("type"), "match");
    EXPECT_EQ(sent[0].get_param_value("eventName"), "pvp2");
    EXPECT_EQ(GameUtil::decodeAnswer(sent[0].get_param_value("name")), "Brin?&x");
    EXPECT_EQ(sent[1].method, "GET");
    // The download asks for the opponent by the name in the match answer, not by the player's name
    // given to matchRequest.
    EXPECT_EQ(GameUtil::decodeAnswer(sent[1].get_param_value("name")), "Al & Co=1%");
    EXPECT_EQ(sent[1].get_param_value("mapName"), "pvpMap1");
    EXPECT_EQ(sent[1].get_param_value("eventName"), "pvp2");
}

TEST_F(HostilePVPServer, AnOpponentOfABadAnswerIsNoOpponent)
{
    // The match is good but its run is not to be had. The match information is kept all the same,
    // since it is stored before the run arrives.
    serve({200, enciphered(matchJson("900", "\"pvpMap1\""))}, {404, ""});
    DownloadReplay::getInstance()->matchRequest(kPVPEventKey, "Alda");
    ASSERT_TRUE(allAnswered());
    ASSERT_EQ(DownloadReplay::getInstance()->getMatchInfo().matchedRank, 900);
    // A map key that is not ours replaces the match with none: the window shows no opponent.
    serve({200, enciphered(matchJson("900", "\"../../data.db\""))}, {200, ""});
    DownloadReplay::getInstance()->matchRequest(kPVPEventKey, "Alda");
    ASSERT_TRUE(allAnswered());
    EXPECT_EQ(DownloadReplay::getInstance()->getMatchInfo().matchedRank, 0);
    EXPECT_EQ(DownloadReplay::getInstance()->getMatchInfo().matchedMap, "");
    EXPECT_TRUE(log.saw("no head-to-head map"));
    // A body that is not an answer changes nothing.
    serve({200, enciphered(matchJson("900", "\"pvpMap1\""))}, {404, ""});
    DownloadReplay::getInstance()->matchRequest(kPVPEventKey, "Alda");
    ASSERT_TRUE(allAnswered());
    // The text zz is not hex, so there is no answer to read. The match was set back to 900 just
    // before, so finding 900 afterwards means it was left alone.
    serve({200, "zz"}, {404, ""});
    DownloadReplay::getInstance()->matchRequest(kPVPEventKey, "Alda");
    ASSERT_TRUE(allAnswered());
    EXPECT_EQ(DownloadReplay::getInstance()->getMatchInfo().matchedRank, 900);
}

TEST_F(HostilePVPServer, TheUploadSendsThePendingMapsRunOrTheUnfinishedForm)
{
    const std::string answer = enciphered(
        R"({"eventKey": "pvp2", "eventName": "Head to Head", "eventCountDown": 5000, "rank": 1016, "records": []})");
    std::mutex mutex;
    std::vector<httplib::Request> received;
    // The handler refers to variables of this test, so all requests must be answered before the
    // test ends. It gives the same good answer to both kinds of upload, which lets each case end
    // in a synced record.
    server.route("/pvp",
                 [&](const httplib::Request& request, httplib::Response& response)
                 {
                     std::lock_guard<std::mutex> lock(mutex);
                     received.push_back(request);
                     response.set_content(answer, "text/plain");
                 });
    UserName_DB name;
    ASSERT_TRUE(db()->queryName(name));
    // The name is stored first because the uploaded record carries it, which is checked further
    // down.
    name.userName = "Alda";
    ASSERT_TRUE(db()->updateUserName(name));
    const std::string run = runBytes("pvpMap2");
    testsupport::writeFile(writable("pvpMap2.rep"), run);
    testsupport::writeFile(writable("pvpMap4.rep"), "not a run");
    testsupport::writeFile(writable("pvpMap5.rep"), runBytes("pvpMap1"));
    struct Case
    {
        const char* pending;
        bool withRun;
    };
    const Case cases[] = {
        {"pvpMap2", true},     {"", false}, {"pvpMap3", false}, // no file
        {"pvpMap4", false},                                     // no run
        {"pvpMap5", false},                                     // a run of another map
        {"../pvpMap2", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pending);
        {
            // The lock is given up at the end of this block. Held any longer, it would block the
            // handler, which needs it to record the request, and the upload would not be answered.
            std::lock_guard<std::mutex> lock(mutex);
            received.clear();
        }
        // Written anew for each case, as the answer to the one before marked the record synced. At
        // 41 seconds and unsent, it is just old enough to be uploaded.
        ASSERT_TRUE(db()->updateEventDB(pvpRecord(0, 5000, 41, -10)));
        const PVPMatch::Opening opening = PVPMatch::open(&window, &window, c.pending);
        ASSERT_TRUE(allAnswered());
        // The step depends on whether a pending map is named at all. Whether its run can be read
        // is found out later, so pvpMap3 gives the step Upload and yet sends the unfinished form.
        EXPECT_EQ(opening.step, std::string(c.pending).empty() ? PVPMatch::OpenStep::UploadUnfinished
                                                               : PVPMatch::OpenStep::Upload);
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(received.size(), 1u);
        const httplib::Request& request = received[0];
        EXPECT_EQ(request.get_param_value("type"), c.withRun ? "upload" : "unFinish");
        std::string data;
        if (c.withRun)
        {
            ASSERT_TRUE(request.is_multipart_form_data());
            // With an Expect header, the client may hold back the body until the server tells it
            // to go on.
            EXPECT_FALSE(request.has_header("Expect"));
            // With a run, the fields travel as parts of the form beside the file. Without one,
            // they are plain parameters, which is why the two branches read them in different
            // ways.
            EXPECT_EQ(request.get_file_value("file").filename, "pvpMap2.rep");
            EXPECT_EQ(request.get_file_value("file").content, run);
            EXPECT_EQ(request.get_file_value("mapName").content, "pvpMap2");
            EXPECT_EQ(request.get_file_value("eventName").content, "pvp2");
            data = request.get_file_value("data").content;
        }
        else
        {
            EXPECT_EQ(request.get_param_value("eventName"), "pvp2");
            data = request.get_param_value("data");
        }
        Json::Value record;
        ASSERT_TRUE(Json::Reader().parse(GameUtil::decodeAnswer(data), record));
        EXPECT_EQ(record["name"].asString(), "Alda");
        EXPECT_EQ(record["totalScore"].asInt(), -10) << "the points as they stand";
        const Event_DB stored = db()->getEventInfo(kPVPEventKey);
        // Masked, because this is about the one bit and other flags may be set beside it.
        EXPECT_EQ(stored.flag & Event_DB::kSynced, Event_DB::kSynced);
        EXPECT_EQ(stored.rank, 1016);
    }
    // Every case counts as an upload for the window, the unfinished ones too: six cases, six
    // calls.
    EXPECT_EQ(window.uploads, static_cast<int>(std::size(cases)));
    EXPECT_EQ(window.eventResults, 0);
}

TEST_F(HostilePVPServer, BrokenUploadAnswersStoreNothingAndTellNobody)
{
    Event_DB before = pvpRecord(0, 5000, 41, -10);
    before.rank = 1000;
    struct Case
    {
        const char* what;
        int status;
        std::string body;
    };
    // The answers that carry a rank say 5 while the stored rank is 1000, so a value taken over by
    // mistake would show. The long answer is made of hex digits, so that its length is what has to
    // stop it.
    const Case cases[] = {
        {"server error", 500, enciphered(R"({"eventKey": "pvp2", "rank": 5})")},
        {"refused", 400, ""},
        {"plain page", 200, "<html>maintenance</html>"},
        {"no body", 200, ""},
        {"hex of no JSON", 200, enciphered("garbage")},
        {"another event", 200, enciphered(R"({"eventKey": "event4", "rank": 5})")},
        {"too long", 200, std::string(UploadReplay::kMaxAnswerBytes + 2, 'a')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db()->updateEventDB(before));
        server.answer("/pvp", c.status, c.body);
        // Called directly and not through open, so the age of the record and the opening rules
        // play no part here.
        UploadReplay::getInstance()->uploadReplayRequest(kPVPEventKey, "", PVPMatch::uploadData(before), "");
        ASSERT_TRUE(allAnswered());
        const Event_DB after = db()->getEventInfo(kPVPEventKey);
        EXPECT_EQ(after.flag, 0);
        EXPECT_EQ(after.rank, 1000);
        EXPECT_EQ(after.bestScore, -10);
        // The count is not reset between cases, so a single wrong call would fail this case and
        // those after it.
        EXPECT_EQ(window.uploads, 0);
    }
}

TEST_F(HostilePVPServer, OfTwoMatchesAskedTogetherOnlyTheLaterIsTakenAndPaid)
{
    const std::string run = runBytes("pvpMap1");
    const std::string match = enciphered(matchJson("1100", "\"pvpMap1\""));
    server.route("/pvp",
                 [&](const httplib::Request& request, httplib::Response& response)
                 {
                     if (request.get_param_value("type") != "download")
                     {
                         response.set_content(match, "text/plain");
                         return;
                     }
                     // Matches are answered at once and downloads are held. Both matches can
                     // therefore get as far as their download before either run arrives.
                     server.hold();
                     response.set_content(run, "application/octet-stream");
                 });
    DownloadReplay::getInstance()->matchRequest(kPVPEventKey, "Alda");
    DownloadReplay::getInstance()->matchRequest(kPVPEventKey, "Alda");
    // Frames have to run here, since the client must handle each match answer before it asks for
    // the run. Two held requests show that both downloads are under way at the same time.
    ASSERT_TRUE(testsupport::pumpFramesUntil([&] { return server.holdingCount() == 2; }));
    server.release();
    ASSERT_TRUE(allAnswered());
    EXPECT_EQ(window.downloaded, std::vector<std::string>{"pvpMap1"});
    // One fee of 50 was paid although both runs arrived; the download of the earlier match is
    // dropped without a word to the window.
    EXPECT_EQ(db()->getUserRealCoins(), 450);
    EXPECT_EQ(testsupport::readBytes(writable("pvpMap1_1.rep")),
              std::vector<uint8_t>(run.begin(), run.end()));
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(HostilePVPServer, OnlyAnUploadOnItsWayIsWaitedFor)
{
    const std::string answer = enciphered(R"({"eventKey": "pvp2", "eventCountDown": 5000, "rank": 990})");
    server.route("/pvp",
                 [&](const httplib::Request&, httplib::Response& response)
                 {
                     server.hold();
                     response.set_content(answer, "text/plain");
                 });
    ASSERT_TRUE(db()->updateEventDB(pvpRecord(0, 5000, 5, -10)));
    // By its age of 5 seconds alone, the record would lead to WaitForUpload. As no upload is
    // running, open sends one instead of waiting for an answer that would not come.
    EXPECT_EQ(PVPMatch::open(&window, &window, "").step, PVPMatch::OpenStep::UploadUnfinished)
        << "marked unsent a moment ago, but nothing is on its way";
    // Waits until the server holds the first upload, so that the second opening surely meets one
    // that is on its way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.holdingCount() == 1; }));
    EXPECT_EQ(PVPMatch::open(&window, &window, "").step, PVPMatch::OpenStep::WaitForUpload);
    server.release();
    ASSERT_TRUE(allAnswered());
    // The second opening sent nothing, so there is one request, and its answer is reported once.
    EXPECT_EQ(server.requestCount("/pvp"), 1);
    EXPECT_EQ(window.uploads, 1);
    EXPECT_EQ(db()->getEventInfo(kPVPEventKey).rank, 990);
}
