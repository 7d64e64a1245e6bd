// The end of a race on a map of the timed event enters the player's own event record; races
// on every other kind of map leave the event alone.
#include "NetEventFixture.h"

#include "data/MapInfoLoader.h"
#include "net/EventInfo.h"
#include "node/Layer.h"
#include "race/RaceOutcome.h"
#include "scene/ResultNode.h"

#include <mutex>
#include <string>
#include <vector>

namespace
{

/// The race scene as the outcome sees it.
class FakeRace : public RaceOutcomeRace, public ResultRace
{
public:
    FakeRace() : m_layer(eng::Layer::create()) {}

    void save() override {}
    eng::Node* getRaceLayer() override { return m_layer.get(); }
    ResultRace* getResultRace() override { return this; }
    eng::Scene* newRaceScene(const std::string&, const std::vector<int>&, int) override
    {
        return eng::Scene::create();
    }

private:
    eng::RefPtr<eng::Layer> m_layer;
};

/// A save with two cars; the event's posts go to a port nobody listens on.
class EventRaceOutcomeTest : public NetEventFixture
{
protected:
    void SetUp() override
    {
        NetEventFixture::SetUp();
        for (const char* key : {testsupport::kStarterCarKey, "newcar1"})
        {
            CarInfo_DB car = DBHandler::newCarAtMinimum(key);
            ASSERT_TRUE(db()->updateCar(car));
            m_carIds.push_back(car.id);
        }
    }

    RaceResultRecord race(const std::string& mapKey, float distance, std::vector<int> carIds) const
    {
        RaceResultRecord record;
        record.mapKey = mapKey;
        record.mapType = MapInfoLoader::getInstance()->getMapInfoByKey(mapKey).mapType;
        record.endCause = 1;
        record.distance = distance;
        record.raceTime = 42.25f;
        record.carKey = "newcar1";
        record.carIds = std::move(carIds);
        return record;
    }
    void finish(const RaceResultRecord& record)
    {
        FakeRace scene;
        RaceOutcome::gameOver(record, scene);
    }

    std::vector<int> m_carIds;
};

} // namespace

TEST_F(EventRaceOutcomeTest, AnEventRaceIsStoredWithItsDistanceTimeAndCarsEvenWhenThePostFails)
{
    const int first = m_carIds[0];
    const int second = m_carIds[1];
    finish(race("eventMap11", 245.6f, {first, second, first}));
    ASSERT_TRUE(allAnswered()) << "the post went out";

    // Stored in the save file, not only in memory: the failed post changes nothing.
    ASSERT_TRUE(openSave(host.getWritablePath() + DBHandler::kFileName));
    const Event_DB event = timedEvent();
    EXPECT_EQ(event.bestScore, 246);
    EXPECT_EQ(event.flag & Event_DB::kSynced, 0) << "unsent: the next window opening posts it";
    const UserEventInfo entry = db()->getSelfEventMapInfo(kTimedEventKey, "eventMap11");
    EXPECT_EQ(entry.bestScore, 246);
    EXPECT_FLOAT_EQ(entry.playTime, 42.25f);
    EXPECT_EQ(entry.carKeys, (std::vector<std::string>{testsupport::kStarterCarKey, "newcar1"}));

    // A shorter run keeps the best; a longer one on another event map adds to the total.
    finish(race("eventMap11", 100.0f, {first}));
    finish(race("eventMap12", 80.2f, {first}));
    ASSERT_TRUE(allAnswered());
    EXPECT_EQ(db()->getSelfEventMapInfo(kTimedEventKey, "eventMap11").bestScore, 246);
    EXPECT_EQ(timedEvent().bestScore, 326);
}

TEST_F(EventRaceOutcomeTest, ACarUnknownToTheSaveFallsBackToTheCarDriven)
{
    finish(race("eventMap10", 50.0f, {9999}));
    ASSERT_TRUE(allAnswered());
    EXPECT_EQ(db()->getSelfEventMapInfo(kTimedEventKey, "eventMap10").carKeys,
              std::vector<std::string>{"newcar1"});
}

TEST_F(EventRaceOutcomeTest, RacesOnOtherMapsLeaveTheEventAlone)
{
    for (const char* mapKey : {"challenge1", "endless1", "pvpMap1"})
    {
        SCOPED_TRACE(mapKey);
        const RaceResultRecord record = race(mapKey, 500.0f, {m_carIds[0]});
        ASSERT_NE(record.mapType, MAPTYPE::Event);
        finish(record);
        EXPECT_EQ(eng::HttpClient::getInstance()->getOutstandingCount(), 0) << "nothing posted";
        const Event_DB event = timedEvent();
        EXPECT_EQ(event.bestScore, 0);
        EXPECT_EQ(event.self, "");
        EXPECT_NE(event.flag & Event_DB::kRefreshWanted, 0) << "still never stored";
    }
}

TEST_F(EventRaceOutcomeTest, ARunWithoutDistanceOrAfterThePeriodEndedEntersNothing)
{
    testsupport::LocalHttpServer server;
    std::mutex mutex;
    std::vector<std::string> sent; // "fetch" or "post", in arrival order
    server.route("/events",
                 [&](const httplib::Request& request, httplib::Response& response)
                 {
                     std::lock_guard<std::mutex> lock(mutex);
                     sent.push_back(request.has_param("data") ? "post" : "fetch");
                     response.status = 503;
                 });
    events()->setBaseUrl(server.url("/"));

    struct Case
    {
        const char* what;
        int countdownLeft; ///< seconds the stored period still runs (0: ran out)
        float distance;
        const char* request; ///< what goes to the server, "" for nothing
    };
    const Case cases[] = {
        {"no distance", 500, 0.0f, ""},
        {"under half a metre", 500, 0.4f, ""},
        {"period ran out", 0, 300.0f, "fetch"},
        {"period running", 500, 300.0f, "post"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Event_DB stored = Event_DB::fresh(kTimedEventKey);
        stored.period = "week 1";
        stored.flag = Event_DB::kSynced;
        stored.timeLocal = GameUtil::getNowSec() - 100;
        stored.countdownNet = 100 + c.countdownLeft;
        stored.self = GameUtil::getUserEventStr({{"eventMap11", 50, 10.0f, {"newcar1"}}}, 50);
        stored.bestScore = 50;
        ASSERT_TRUE(db()->updateEventDB(stored));
        {
            std::lock_guard<std::mutex> lock(mutex);
            sent.clear();
        }

        finish(race("eventMap10", c.distance, {m_carIds[0]}));
        ASSERT_TRUE(allAnswered());

        const bool entered = std::string(c.request) == "post";
        EXPECT_EQ(timedEvent().bestScore, entered ? 350 : 50);
        EXPECT_EQ(GameUtil::getUserEventInfo(timedEvent().self).count("eventMap10"), entered ? 1u : 0u);
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(sent, *c.request ? std::vector<std::string>{c.request} : std::vector<std::string>{});
    }
    // The client's kept connection goes first, so the server stops at once.
    eng::HttpClient::destroyInstance();
}
