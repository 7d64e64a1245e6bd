// A registered player looks at the timed event by touch alone, on the whole application over
// the staged content and against our game server started in the test: the event window from
// the hub, the world ranking with the two players the server knows, one of them in detail,
// and back to the hub.

#include "GameServer.h"
#include "PayloadCodec.h"

#include "data/GameUtil.h"
#include "net/NetEvent.h"
#include "net/NetPostName.h"
#include "save/DBHandler.h"
#include "scene/EventPopWindow.h"
#include "scene/EventRecordDetailPopWindow.h"

#include "support/AppJourney.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace
{

constexpr const char* kFirstCar = R"(expect FirstCarPopWindow
tap onCarBtnClicked 3
tap onConfirmBtnClicked
expect StartMenuLayer
)";

constexpr const char* kOpenEvent = R"(tap onEventBtnClicked
expect EventPopWindow
)";

// The answer is in: the ranking tab, the leader's detail, both windows closed.
constexpr const char* kLookAtTheRanking = R"(expect m_pCountDownLabel
tap tab3
expect TopRecordNode 1
print
tap TopRecordNode 1
expect EventRecordDetailPopWindow
expect EventMapCarsInfoNode
tap onCancelBtnClicked
wait 0.1
tap onCancelBtnClicked
expect StartMenuLayer
print
)";

/// Our game server over a data file in a fresh folder, on a free port of 127.0.0.1.
class InProcessServer
{
public:
    InProcessServer()
    {
        server::ServerOptions options;
        options.dbPath = (m_dir / "server.db").string();
        options.payloadKey = std::string(GameUtil::payloadKey());
        m_server = std::make_unique<server::GameServer>(options);
        m_ok = m_server->open();
        m_port = m_ok ? m_server->bind("127.0.0.1", 0) : -1;
        if (m_port > 0)
        {
            m_thread = std::thread([this] { m_server->run(); });
        }
    }
    ~InProcessServer()
    {
        if (m_thread.joinable())
        {
            m_server->stop();
            m_thread.join();
        }
    }
    bool running() const { return m_ok && m_port > 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

    /// Registers `name` and posts its results on the event maps as the game would.
    bool addPlayer(const std::string& name, const std::string& country, int first, int third) const
    {
        httplib::Client client("127.0.0.1", m_port);
        client.set_connection_timeout(5, 0);
        const std::string key(GameUtil::payloadKey());
        auto named = client.Post("/checkName", httplib::Params{{"name", server::rc4HexEncode(key, name)}});
        const std::string record =
            R"({"name": ")" + name + R"(", "udid": "device-)" + name + R"(", "country": ")" + country +
            R"(", "totalScore": )" + std::to_string(first + third) +
            R"(, "info": [{"mapKey": "eventMap10", "bestScore": )" + std::to_string(first) +
            R"(, "playTime": "71.50", "carKey": ["newcar4"]}, {"mapKey": "eventMap12", "bestScore": )" +
            std::to_string(third) + R"(, "playTime": "140.25", "carKey": ["newcar1", "newcar4", "newcar1"]}]})";
        auto posted = client.Post("/events", httplib::Params{{"eventName", kTimedEventKey},
                                                             {"data", server::rc4HexEncode(key, record)}});
        return named && named->status == 200 && named->body == "1" && posted && posted->status == 200;
    }

private:
    testsupport::TempDir m_dir;
    std::unique_ptr<server::GameServer> m_server;
    std::thread m_thread;
    bool m_ok = false;
    int m_port = -1;
};

class EventJourneyTest : public testsupport::AppJourney
{
protected:
    EventJourneyTest() : AppJourney("event-journey-device") {}
    void TearDown() override
    {
        NetEvent::destroyInstance();
        NetPostName::destroyInstance();
        eng::HttpClient::destroyInstance();
        AppJourney::TearDown();
    }

    InProcessServer m_server;
};

TEST_F(EventJourneyTest, ARegisteredPlayerOpensTheEventFromTheHubSeesTheRankingAndAPlayerInDetail)
{
    ASSERT_TRUE(m_server.running());
    ASSERT_TRUE(m_server.addPlayer("Alda", "JP", 900, 1500));
    ASSERT_TRUE(m_server.addPlayer("Brin", "FR", 700, 400));
    start();
    NetEvent::getInstance()->setBaseUrl(m_server.url());
    NetPostName::getInstance()->setBaseUrl(m_server.url());
    play(kFirstCar);
    DBHandler* db = DBHandler::getInstance();
    ASSERT_TRUE(db->updateUserName({"Dara", 0, 0}));

    play(kOpenEvent);
    ASSERT_TRUE(testsupport::pumpFramesUntil(
        [] { return eng::HttpClient::getInstance()->getOutstandingCount() == 0; }, std::chrono::milliseconds(10000)));
    EventPopWindow* window = screen<EventPopWindow>();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isResultShown()) << "the server answered";

    const std::vector<Json::Value> seen = play(kLookAtTheRanking);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]["windows"][0].asString(), "EventPopWindow");
    EXPECT_EQ(seen[1]["windows"].size(), 0u) << "both windows closed";
    EXPECT_EQ(seen[1]["screen"].asString(), "StartMenuLayer");
    // What the window drew came from the server's answer, stored in the save.
    const Event_DB event = db->getEventInfo(kTimedEventKey);
    EXPECT_TRUE(event.flag & Event_DB::kSynced);
    const std::vector<userRankInfo> ranking = GameUtil::getTopEventInfo(event.top);
    ASSERT_EQ(ranking.size(), 2u);
    EXPECT_EQ(ranking[0].name, "Alda");
    EXPECT_EQ(ranking[0].totalScore, 2400);
    EXPECT_EQ(ranking[1].name, "Brin");
}

} // namespace
