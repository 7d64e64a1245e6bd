// The timed event's windows over a plain running scene, against a fake game server on
// 127.0.0.1: the event window's pages, ranking and detail, the name entry, and what the
// player can still do when the server does not answer.

#include "scene/ChooseCarLayer.h"
#include "scene/EventPieces.h"
#include "scene/EventPopWindow.h"
#include "scene/EventRecordDetailPopWindow.h"
#include "scene/InputNamePopWindow.h"
#include "scene/LoadingLayer.h"
#include "scene/MenuDisplay.h"
#include "scene/PVPEventPopWindow.h"
#include "scene/ScrollView.h"
#include "scene/StartMenuLayer.h"

#include "DesktopPlatform.h"
#include "data/EventRewardLoader.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "net/DownloadReplay.h"
#include "net/HttpClient.h"
#include "net/NetEvent.h"
#include "net/NetPostName.h"
#include "net/PVPEventMatchInfo.h"
#include "net/PVPMatch.h"
#include "net/UploadReplay.h"
#include "replay/TurveloRepObj.h"
#include "node/MenuItem.h"

#include "support/HubFixture.h"
#include "support/LocalHttpServer.h"
#include "support/RunBytes.h"

#include <limits>
#include <string>
#include <vector>

namespace
{

/// Three ranked players: a flag, no country, and a country that is no plain code.
constexpr const char* kThreeRows = R"([
    {"name": "Alda", "totalScore": 2400, "country": "JP",
     "info": [{"mapKey": "eventMap10", "bestScore": 900, "playTime": "75.90", "carKey": ["newcar4"]},
              {"mapKey": "eventMap12", "bestScore": 1500, "playTime": "130.20",
               "carKey": ["newcar1", "newcar4", "nosuchcar"]}]},
    {"name": "Brin", "totalScore": 1700, "country": null,
     "info": [{"mapKey": "eventMap11", "bestScore": 1700, "playTime": "61.00", "carKey": ["newcar4", "newcar1"]}]},
    {"name": "Cato", "totalScore": 300, "country": "../../etc", "info": []}])";

// Builds a JSON ranking of any length: player i is named P followed by i and scores 1000 - i, so
// the order of the text is also the order of the ranks. Two rows give P0 with 1000 and P1 with
// 999; zero rows give an empty array.
std::string rankingOf(int rows)
{
    std::string text = "[";
    for (int i = 0; i < rows; ++i)
    {
        // The comma goes in front of each row but the first, which leaves none trailing. The first
        // raw string stops inside the quotes of the name, so the number that follows becomes part
        // of it.
        text += std::string(i ? "," : "") + R"({"name": "P)" + std::to_string(i) + R"(", "totalScore": )" +
                std::to_string(1000 - i) + R"(, "info": []})";
    }
    return text + "]";
}

using testsupport::runBytes;

// A null label turns into a text no test expects, so a child that is missing, or is no label at
// all, fails the comparison instead of crashing the test.
std::string labelText(const eng::Label* label)
{
    return label ? label->getString() : "<no label>";
}

// A node's own flag does not tell whether it can be seen, since a hidden parent hides it too. This
// climbs to the root and stops at the first hidden node. It answers true for null, so the node has
// to exist for the result to mean something.
bool shownOnScreen(const eng::Node* node)
{
    for (; node; node = node->getParent())
    {
        if (!node->isVisible())
        {
            return false;
        }
    }
    return true;
}

// Gives each test a bare running scene and a local server that the four network services talk to.
// A test prepares the server's answer or a stored record first and opens the window afterwards,
// because opening may send a request at once.
class EventWindowsTest : public testsupport::HubFixture
{
protected:
    void SetUp() override
    {
        HubFixture::SetUp();
        DesktopPlatform::install("event-windows-device");
        // The play page takes its car counts from the map table, and the rewards page lists the
        // reward table. The single reward row set here is what the rewards check later expects to
        // read back.
        ASSERT_TRUE(MapInfoLoader::getInstance()->init());
        ASSERT_TRUE(EventRewardLoader::getInstance()->initFromStr(
            R"({"reward": [{"rankMin": 1, "rankMax": 10, "coin": 300, "gem": 0}]})"));
        NetEvent::getInstance()->setBaseUrl(server.url("/"));
        NetPostName::getInstance()->setBaseUrl(server.url("/"));
        DownloadReplay::getInstance()->setBaseUrl(server.url("/"));
        UploadReplay::getInstance()->setBaseUrl(server.url("/"));
        // The windows are added as children of the running scene, so an empty one has to be in
        // place before show() is called.
        host.runScene(eng::Scene::create());
        host.runFrames(1);
    }
    void TearDown() override
    {
        // The services are singletons that keep their address and listener, so they are destroyed
        // after each test; otherwise the next one would start with the address of a server that is
        // gone.
        NetEvent::destroyInstance();
        NetPostName::destroyInstance();
        DownloadReplay::destroyInstance();
        UploadReplay::destroyInstance();
        eng::HttpClient::destroyInstance();
        DesktopPlatform::uninstall();
        HubFixture::TearDown();
    }

    static int now() { return GameUtil::getNowSec(); }
    // An empty name stands for a player who has not registered yet, which is how the hub test gets
    // back to the unnamed state.
    static void registerName(const std::string& name) { ASSERT_TRUE(db()->updateUserName({name, 0, 0})); }

    /// The server's answer to a fetch: the event with `countDown` seconds left.
    void answerEvents(int countDown, const std::string& records, int rank = 2, const char* finished = "false")
    {
        // The reply is encrypted with the game's payload key and written as hex, the form the
        // client decodes. The arguments records and finished are pasted in as they are, so they
        // must be valid JSON themselves. The text is also kept in the member, for tests that put a
        // handler of their own on the same address.
        m_eventsAnswer = GameUtil::rc4Hex(GameUtil::payloadKey(),
                                       R"({"eventKey": "event4", "eventName": "Hill Week", "eventPeriod": "1 Jan - 8 Jan",
                                           "rank": )" + std::to_string(rank) +
                                           R"(, "eventCountDown": )" + std::to_string(countDown) +
                                           R"(, "finished": )" + finished + R"(, "records": )" + records + "}");
        server.answer("/events", 200, m_eventsAnswer);
    }
    /// A stored record that needs no request on opening: synced, fetched a minute ago.
    void storeEvent(int countdownNet, int bestScore, int rank, int flag, const std::string& records,
                    const char* eventKey = kTimedEventKey)
    {
        // Starts from a fresh record for the key and overwrites only what the windows show. The
        // caller's flag decides whether the event counts as synced or already settled.
        Event_DB event = Event_DB::fresh(eventKey);
        event.period = "1 Jan - 8 Jan";
        event.countdownNet = countdownNet;
        event.timeLocal = now() - 60;
        event.bestScore = bestScore;
        event.rank = rank;
        event.flag = flag;
        event.top = R"({ "records" : )" + records + "}";
        // The player's own races hold a single entry, the second event map in 95.5 seconds, and
        // bestScore serves both as that map's score and as the total. The entry is there even when
        // bestScore is 0.
        event.self = GameUtil::getUserEventStr({{"eventMap11", bestScore, 95.5f, {"newcar4"}}}, bestScore);
        ASSERT_TRUE(db()->updateEventDB(event));
    }
    static bool allAnswered()
    {
        // Answers reach their listeners while frames run, so waiting has to pump frames rather
        // than sleep. A request that failed is no longer outstanding either, so true means
        // finished, not successful. Callers assert the result, because the wait gives up after ten
        // seconds.
        return testsupport::pumpFramesUntil(
            [] { return eng::HttpClient::getInstance()->getOutstandingCount() == 0; },
            std::chrono::milliseconds(10000));
    }
    // Adds the window above the scene's content and runs two frames so that it is in place before
    // it is examined. A null window is reported here and still returned, so callers assert on it
    // before use. The pointer is not an owning one: a test that looks at the window after it
    // closes must hold a RefPtr.
    template <class Window> Window* show(Window* window)
    {
        EXPECT_NE(window, nullptr);
        if (window)
        {
            host.getRunningScene()->addChild(window, 10);
            host.runFrames(2);
        }
        return window;
    }
    EventPopWindow* openEventWindow(int tab = 0)
    {
        EventPopWindow* window = show(EventPopWindow::node(tab));
        EXPECT_FALSE(log.saw("Assertion failed")) << "every member is bound";
        return window;
    }
    // A stored map record is what makes a map count as unlocked. Records are written for the first
    // count entries of kMaps, so count must not exceed its size. With 2, the third map is the
    // first one still locked.
    static void unlockPVPMaps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            MapInfo_DB map;
            map.key = PVPMatch::kMaps[static_cast<size_t>(i)];
            ASSERT_TRUE(db()->updateMap(map));
        }
    }
    static void setEnergyAndCoins(int energy, int coins)
    {
        // The value is changed in the object the database hands out, and the same object is then
        // passed back to be stored. The coins below go the same way.
        db()->queryEnergy().energy = energy;
        ASSERT_TRUE(db()->updateEnergy(db()->queryEnergy()));
        db()->getUserInfo().coin = coins;
        ASSERT_TRUE(db()->updateUser(db()->getUserInfo()));
    }
    PVPEventPopWindow* openPVPWindow()
    {
        // Opens on the first tab with no map carried over and not as a return from a race. The hub
        // test covers the opening where both are given.
        PVPEventPopWindow* window = show(PVPEventPopWindow::node(0, "", false));
        EXPECT_FALSE(log.saw("Assertion failed")) << "every member is bound";
        return window;
    }
    // Collects the car cards at any depth below the node, in the order the walk meets them, and
    // passes over nodes of other classes.
    static std::vector<EventCarInfoNode*> cardsIn(eng::Node* node)
    {
        std::vector<EventCarInfoNode*> cards;
        node->walk(
            [&](eng::Node* child)
            {
                if (auto* card = dynamic_cast<EventCarInfoNode*>(child))
                    cards.push_back(card);
            });
        return cards;
    }
    // Returns the first node of the class, or null when there is none, so tests can use it to
    // check both that a window is open and that it is gone.
    template <class T> T* find() const
    {
        const auto found = host.findNodesOfClass<T>();
        return found.empty() ? nullptr : found.front();
    }

    testsupport::LocalHttpServer server;
    std::string m_eventsAnswer;
};

// ---- the event window ----

TEST_F(EventWindowsTest, FirstOpeningWithoutARecordFetchesAndFillsThePages)
{
    registerName("Dara");
    // 90061 seconds are 86400 + 3600 + 60 + 1, which the countdown writes as 01:01:01:01. The
    // check further down compares the first eight characters only, which leaves the running
    // seconds out.
    answerEvents(90061, kThreeRows);
    // The answer waits until the window has been seen waiting.
    server.route("/events",
                 [this](const httplib::Request&, httplib::Response& response)
                 {
                     // The handler waits here until the test calls release(), so the window can be
                     // examined in its waiting state without racing the answer. It then sends the
                     // text answerEvents() prepared.
                     server.hold();
                     response.set_content(m_eventsAnswer, "text/plain");
                 });
    EventPopWindow* window = openEventWindow();
    ASSERT_NE(window, nullptr);
    // The request reaches the server while the test carries on, so its arrival is polled for
    // instead of being checked once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.requestCount("/events") == 1; }))
        << "a record never stored wants a refresh";
    EXPECT_EQ(NetEvent::getInstance()->getListener(), window);
    ASSERT_NE(window->getLoadingLayer(), nullptr);
    EXPECT_TRUE(window->getLoadingLayer()->isVisible());
    EXPECT_TRUE(window->m_pContentContainer->getChildren().empty()) << "no page before the answer";

    server.release();
    // The order matters: the held answer is released, then delivered by pumping frames, and one
    // more frame lets the window settle before its pages are checked.
    ASSERT_TRUE(allAnswered());
    host.runFrames(1);
    ASSERT_TRUE(window->isResultShown());
    EXPECT_FALSE(window->getLoadingLayer()->isVisible());
    ASSERT_EQ(window->m_pContentContainer->getChildren().size(), 1u);
    EXPECT_EQ(window->m_pContentContainer->getChildren().front(), window->getPage(0));
    EXPECT_EQ(labelText(window->m_pEventPeriodLabel.get()), "1 Jan - 8 Jan");
    // 1 day, 1 hour, 1 minute and 1 second, less the frames since the answer.
    EXPECT_EQ(labelText(window->m_pCountDownLabel.get()).substr(0, 8), "01:01:01");
    EXPECT_TRUE(shownOnScreen(window->m_pRunningView.get()));
    EXPECT_FALSE(window->m_pEventOverView->isVisible());
    // The server did send a rank, the default 2 of answerEvents(), but with no score of the
    // player's own the label keeps its dash.
    EXPECT_EQ(labelText(window->m_pSelfRankLabel.get()), "-") << "no score of the player's own yet";

    EXPECT_TRUE(window->getRankingRows().empty()) << "made when the ranking is first shown";
    tapNamed("tab3");
    ASSERT_EQ(window->getTabIndex(), EventPopWindow::kRankingTab);
    const std::vector<TopRecordNode*>& rows = window->getRankingRows();
    ASSERT_EQ(rows.size(), 3u);
    const char* names[] = {"Alda", "Brin", "Cato"};
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(labelText(rows[i]->m_pTopRankLabel.get()), std::to_string(i + 1));
        EXPECT_EQ(labelText(rows[i]->m_pTopNameLabel.get()), names[i]);
        EXPECT_FALSE(rows[i]->isSelected());
    }
    EXPECT_EQ(labelText(rows[0]->m_pTopBestScoreLabel.get()), "2400");
    EXPECT_TRUE(rows[0]->m_pCountrySprite->isVisible());
    EXPECT_FALSE(rows[1]->m_pCountrySprite->isVisible()) << "no country";
    EXPECT_FALSE(rows[2]->m_pCountrySprite->isVisible()) << "not a country code: no path is made of it";
    // The first three ranks each wear their own colour.
    EXPECT_NE(rows[0]->m_pTopRankLabel->getColor(), rows[1]->m_pTopRankLabel->getColor());
    EXPECT_NE(rows[1]->m_pTopRankLabel->getColor(), rows[2]->m_pTopRankLabel->getColor());
    EXPECT_EQ(rows[0]->m_pTopNameLabel->getColor(), rows[0]->m_pTopRankLabel->getColor());
    // Per-map columns: Alda raced the first and third map.
    const std::vector<eng::Node*> columns = rows[0]->m_pTopScoreInfoNode->getChildren();
    // There is one column per event map, raced or not. Alda's 75.90 seconds are cut to 75 and
    // shown as 01:15, her 130.20 become 02:10, and the map she has not raced shows a dash.
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(labelText(dynamic_cast<eng::Label*>(columns[0]->getChildByName("time"))), "01:15");
    EXPECT_EQ(labelText(dynamic_cast<eng::Label*>(columns[1]->getChildByName("score"))), "-");
    EXPECT_EQ(labelText(dynamic_cast<eng::Label*>(columns[2]->getChildByName("time"))), "02:10");

    // The play page: one tile per event map, in order, with the map's car count.
    tapNamed("tab4");
    std::vector<EventPlayFragmentNode*> tiles;
    window->getPage(EventPopWindow::kPlayTab)->walk(
        [&](eng::Node* node)
        {
            if (auto* tile = dynamic_cast<EventPlayFragmentNode*>(node))
                tiles.push_back(tile);
        });
    ASSERT_EQ(tiles.size(), 3u);
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        EXPECT_EQ(tiles[i]->getMapKey(), EventDisplay::kEventMapKeys[i]);
        EXPECT_EQ(labelText(tiles[i]->m_pMapTitleLabel.get()), "MAP" + std::to_string(i + 1));
        EXPECT_EQ(labelText(tiles[i]->m_pCarCountLabel.get()),
                  std::to_string(MapInfoLoader::getInstance()->getMapInfoByKey(EventDisplay::kEventMapKeys[i]).carCount));
        EXPECT_EQ(tiles[i]->m_pMapIconNode->getChildren().size(), 1u) << "the map's picture";
    }
    // The order of the walk says nothing about where the tiles stand, so the positions are
    // compared as well.
    EXPECT_LT(tiles[0]->getPosition().x, tiles[1]->getPosition().x);

    // The rewards page lists the reward table: rank range, coins, gems.
    std::vector<std::string> rewardTexts;
    window->m_pRewardListNode->walk(
        [&](eng::Node* node)
        {
            if (auto* label = dynamic_cast<eng::Label*>(node))
                rewardTexts.push_back(label->getString());
        });
    // The texts come from the one reward row of SetUp: ranks 1 to 10, 300 coins, 0 gems. A zero
    // amount is written out rather than left blank, and the fourth label exists with an empty
    // text.
    EXPECT_EQ(rewardTexts, (std::vector<std::string>{"1 - 10", "300", "0", ""}));

    // The countdown runs on the clock, and the tabs switch the page shown.
    const std::string before = labelText(window->m_pCountDownLabel.get());
    // More than two whole seconds pass, so the text has to change wherever within a second the
    // earlier reading fell.
    host.runFor(2.1f);
    EXPECT_NE(labelText(window->m_pCountDownLabel.get()), before);
    tapNamed("tab1");
    EXPECT_EQ(window->m_pContentContainer->getChildren().front(), window->getPage(0));
    tapNamed("overViewPlayButton");
    EXPECT_EQ(window->m_pContentContainer->getChildren().front(), window->getPage(EventPopWindow::kPlayTab));

    // A tile's play button leads to the car choice of its map.
    const eng::Node* play = tiles[1]->findDescendantByName("eventPlayButton");
    ASSERT_NE(play, nullptr);
    // The tap goes to the button's place on the screen, so the play page must be the one showing;
    // the overview's play button has just brought it back.
    host.tap(centreOf(play));
    host.runFrames(3);
    const auto choices = host.findNodesOfClass<ChooseCarLayer>();
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices.front()->getMapKey(), "eventMap11");
}

TEST_F(EventWindowsTest, TheRankShowsOnlyWithAScoreAndAnEndedEventShowsItsOverPage)
{
    // Each row pairs a stored state with what the window must show for it. The stored rank is 7 in
    // all of them, so the expected dash or 7 depends on the score alone.
    struct Case
    {
        const char* what;
        int countdownNet;
        int bestScore;
        int flag;
        const char* rank;
        bool over;
        bool claimed;
    };
    const int kSynced = Event_DB::kSynced;
    const int kSettled = Event_DB::kSettled;
    const Case cases[] = {
        {"running, no score", 5000, 0, kSynced, "-", false, false},
        {"running, scored", 5000, 800, kSynced, "7", false, false},
        {"ended, no score: nothing was paid", 0, 0, kSynced | kSettled, "-", true, false},
        {"ended, scored and paid", 0, 800, kSynced | kSettled, "7", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each pass stores its record under the same event key, so it takes the place of the one
        // from the pass before.
        storeEvent(c.countdownNet, c.bestScore, 7, c.flag, kThreeRows);
        EventPopWindow* window = openEventWindow(EventPopWindow::kPlayTab);
        ASSERT_NE(window, nullptr);
        // The count adds up over the whole loop, so zero here also says that no earlier pass sent
        // a request.
        EXPECT_EQ(server.requestCount("/events"), 0) << "fresh stored data: no request";
        ASSERT_TRUE(window->isResultShown());
        for (const eng::Label* label : {window->m_pSelfRankLabel.get(), window->m_pOverViewRankLabel.get(),
                                        window->m_pEventOverRankLabel.get()})
        {
            EXPECT_EQ(labelText(label), c.rank);
        }
        EXPECT_EQ(labelText(window->m_pSelfBestScoreLabel.get()), std::to_string(c.bestScore));
        EXPECT_EQ(window->m_pEventOverView->isVisible(), c.over);
        EXPECT_EQ(window->m_pRunningView->isVisible(), !c.over);
        EXPECT_EQ(window->m_pRewardClaimedView->isVisible(), c.claimed);
        // The check goes up through the parents, so a pending view inside a hidden page passes
        // whatever its own flag says.
        EXPECT_FALSE(shownOnScreen(window->m_pRewardPendingView.get())) << "settled, or still running";
        EXPECT_EQ(window->m_pPlayTabLabel->isVisible(), !c.over);
        // The play tab asked for is no page of an ended event: the overview shows instead.
        EXPECT_EQ(window->getTabIndex(), c.over ? 0 : EventPopWindow::kPlayTab);
        if (c.over)
        {
            EXPECT_EQ(labelText(window->m_pCountDownLabel.get()), "00:00:00:00");
        }
        // The player's own row: only the second map was raced, in 1:35.5.
        const std::vector<eng::Node*> own = window->m_pSelfScoreInfoNode->getChildren();
        // The row is built from the single race storeEvent() wrote: 95.5 seconds lose their
        // fraction and read 01:35, and the maps without a race keep the dash.
        ASSERT_EQ(own.size(), 3u);
        EXPECT_EQ(labelText(dynamic_cast<eng::Label*>(own[1]->getChildByName("time"))), "01:35");
        EXPECT_EQ(labelText(dynamic_cast<eng::Label*>(own[0]->getChildByName("score"))), "-");
        // The window is closed and a frame run, so that the next pass opens its own over the bare
        // scene.
        window->close();
        host.runFrames(1);
    }
}

TEST_F(EventWindowsTest, TheRankingStartsAtTheTopOfItsViewportWhateverItsLength)
{
    // Three rows are shorter than the viewport, which is asserted below, so this length shows
    // whether a short list hangs from the top instead of resting at the bottom. Twelve rows check
    // the same rule on a longer list.
    for (int count : {3, 12})
    {
        SCOPED_TRACE(count);
        storeEvent(5000, 0, 0, Event_DB::kSynced, rankingOf(count));
        EventPopWindow* window = openEventWindow(EventPopWindow::kRankingTab);
        ASSERT_NE(window, nullptr);
        ScrollView* view = window->getRankingView();
        ASSERT_NE(view, nullptr);
        const std::vector<TopRecordNode*>& rows = window->getRankingRows();
        ASSERT_EQ(rows.size(), static_cast<size_t>(count));
        const float rowHeight = rows[0]->getContentSize().height;
        const eng::Size viewSize = view->getViewSize();
        ASSERT_LT(rowHeight * 3, viewSize.height) << "the layout's viewport holds more than three rows";
        const float height = view->getContainer()->getContentSize().height;
        // The container is never shorter than the view. With rows of 50 in a view of 200, three
        // rows would give 200 and twelve would give 600.
        EXPECT_FLOAT_EQ(height, std::max(viewSize.height, rowHeight * static_cast<float>(count)));
        EXPECT_FLOAT_EQ(view->getContainer()->getContentSize().width, viewSize.width);
        // The first row's top edge meets the view's top edge, the others follow below it.
        const float viewTop = view->convertToWorldSpace(eng::Vec2(0.0f, viewSize.height)).y;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            // The y axis points up, so a row's top edge is at its own height in local coordinates
            // and each later row lies one row height lower: row 2 is expected at viewTop minus two
            // heights. The tolerance takes up float rounding.
            const float rowTop = rows[i]->convertToWorldSpace(eng::Vec2(0.0f, rowHeight)).y;
            EXPECT_NEAR(rowTop, viewTop - rowHeight * static_cast<float>(i), 0.01f) << "row " << i;
        }
        window->close();
        host.runFrames(1);
    }
}

TEST_F(EventWindowsTest, ARowTouchedAndReleasedInPlaceOpensThatPlayersDetail)
{
    storeEvent(5000, 0, 0, Event_DB::kSynced, kThreeRows);
    EventPopWindow* window = openEventWindow(EventPopWindow::kRankingTab);
    ASSERT_NE(window, nullptr);
    const std::vector<TopRecordNode*> rows = window->getRankingRows();
    ASSERT_EQ(rows.size(), 3u);

    // A drag along the list is a scroll, not a choice; the mark goes when the list takes it.
    const eng::Vec2 onFirst = centreOf(rows[0]);
    host.touchDown(1, onFirst);
    host.runFrames(1);
    EXPECT_TRUE(rows[0]->isSelected());
    // The press alone has already marked the row. Moving 40 units is far enough for the list to
    // take the touch over, so the mark must go and the release must not open the detail window.
    host.touchMove(1, onFirst + eng::Vec2(0.0f, 40.0f));
    host.runFrames(1);
    host.touchUp(1, onFirst + eng::Vec2(0.0f, 40.0f));
    host.runFrames(2);
    EXPECT_FALSE(rows[0]->isSelected());
    EXPECT_EQ(find<EventRecordDetailPopWindow>(), nullptr);
    // The drag may have left the list shifted. Three rows fit in a container as tall as the view,
    // so offset zero is their resting place, and the tap below finds the first row there.
    window->getRankingView()->setContentOffset(eng::Vec2(0.0f, 0.0f));
    host.runFrames(1);

    host.tap(centreOf(rows[0]));
    host.runFrames(2);
    EventRecordDetailPopWindow* detail = find<EventRecordDetailPopWindow>();
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(rows[0]->isSelected());
    EXPECT_EQ(detail->getParent(), window->getParent()) << "opened beside the event window, above it";
    EXPECT_GT(detail->getZOrder(), window->getZOrder());
    EXPECT_EQ(detail->getRank(), 1);
    EXPECT_EQ(labelText(detail->m_pRankNumLabel.get()), "1");
    EXPECT_EQ(labelText(detail->m_pUserNameLabel.get()), "Alda");
    EXPECT_EQ(labelText(detail->m_pTotalScoreLabel.get()), "2400");
    EXPECT_EQ(detail->m_pFlagContainer->getChildren().size(), 1u) << "the JP flag";
    EXPECT_FALSE(log.saw("Assertion failed"));

    // Her two maps in key order, each with as many cards as cars and slots allow.
    ASSERT_NE(detail->getListView(), nullptr);
    std::vector<EventMapCarsInfoNode*> entries;
    detail->getListView()->getContainer()->walk(
        [&](eng::Node* node)
        {
            if (auto* entry = dynamic_cast<EventMapCarsInfoNode*>(node))
                entries.push_back(entry);
        });
    ASSERT_EQ(entries.size(), 2u);
    // Two entries in a taller view start at its top, the second below the first.
    ScrollView* list = detail->getListView();
    const float listTop = list->convertToWorldSpace(eng::Vec2(0.0f, list->getViewSize().height)).y;
    const float entryHeight = EventRecordDetailPopWindow::kEntryHeight;
    EXPECT_NEAR(entries[0]->convertToWorldSpace(eng::Vec2(0.0f, entryHeight)).y, listTop, 0.01f);
    EXPECT_NEAR(entries[1]->convertToWorldSpace(eng::Vec2(0.0f, entryHeight)).y, listTop - entryHeight, 0.01f);
    EXPECT_EQ(labelText(entries[0]->m_pMapNameLabel.get()), "MAP1");
    // MAP3 comes right after MAP1 because Alda has no result on the second map, and a map without
    // one gets no entry, unlike the ranking row, which keeps a column for it.
    EXPECT_EQ(labelText(entries[1]->m_pMapNameLabel.get()), "MAP3");
    EXPECT_EQ(labelText(entries[1]->m_pTimeLabel.get()), "02:10");
    std::vector<EventCarInfoNode*> cards;
    entries[1]->walk(
        [&](eng::Node* node)
        {
            if (auto* card = dynamic_cast<EventCarInfoNode*>(node))
                cards.push_back(card);
        });
    // The cards follow the order of carKey in the answer. The third key is unknown to the
    // catalogue and still takes up a card, which is checked to be blank below.
    ASSERT_EQ(cards.size(), 3u);
    const CarInfo_Config jeep = GameDataLoader::getInstance()->getCarConfig("newcar1");
    EXPECT_EQ(labelText(cards[0]->m_pCarNameLabel.get()), MenuDisplay::localizedText(jeep.nameKey));
    int stars = 0;
    // The container may hold more star nodes than the car has earned, so only the visible ones are
    // counted.
    for (const eng::Node* star : cards[0]->m_pStarContainer->getChildren())
        stars += star->isVisible() ? 1 : 0;
    EXPECT_EQ(stars, jeep.star);
    EXPECT_EQ(cards[0]->m_pCarContainer->getChildren().size(), 1u);
    EXPECT_EQ(labelText(cards[2]->m_pCarNameLabel.get()), "") << "a car the catalogue lacks shows nothing";
    EXPECT_TRUE(cards[2]->m_pCarContainer->getChildren().empty());

    // Both windows have a button of this name. The tap has to reach the one on top, so the detail
    // window closes and the event window under it stays.
    tapNamed("closeButton");
    EXPECT_EQ(find<EventRecordDetailPopWindow>(), nullptr);
    EXPECT_NE(find<EventPopWindow>(), nullptr) << "the event window stays";
}

TEST_F(EventWindowsTest, WithTheServerDownTheOverlayStaysAndTheWindowStillCloses)
{
    registerName("Dara");
    // Nothing listens on this port, so the request fails. That still ends it, which is why
    // allAnswered() below is expected to be true even though no result arrives.
    NetEvent::getInstance()->setBaseUrl("http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/");
    EventPopWindow* window = openEventWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(allAnswered());
    host.runFrames(2);
    EXPECT_FALSE(window->isResultShown());
    ASSERT_NE(window->getLoadingLayer(), nullptr);
    EXPECT_TRUE(window->getLoadingLayer()->isVisible());

    // The overlay takes the touches over the pages; the close button is asked before it.
    eng::RefPtr<EventPopWindow> keep(window);
    tapNamed("closeButton");
    // The RefPtr above keeps the window alive after the scene has let it go, so it can still be
    // asked for its parent.
    EXPECT_EQ(window->getParent(), nullptr);
    EXPECT_EQ(NetEvent::getInstance()->getListener(), nullptr) << "a late answer finds no window";
}

// ---- the head-to-head window ----

TEST_F(EventWindowsTest, WhileMapsAreLockedTheMatchIsTheFirstLockedMapWithItsCarsAndNothingIsAsked)
{
    registerName("Dara");
    unlockPVPMaps(2);
    setEnergyAndCoins(10, 500);
    // In this event the stored bestScore of 120 is shown as the player's score and the stored rank
    // of 1000 as the rank, which is a rating here and not a place in the list.
    storeEvent(5000, 120, 1000, Event_DB::kSynced, kThreeRows, kPVPEventKey);
    PVPEventPopWindow* window = openPVPWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isResultShown()) << "fresh stored data";
    EXPECT_EQ(window->getMatchMapKey(), "pvpMap3");
    EXPECT_FALSE(window->hasRival());
    EXPECT_EQ(labelText(window->m_pMapTitleLabel.get()), "Map3");
    EXPECT_EQ(window->m_pMapIconNode->getChildren().size(), 1u);
    EXPECT_TRUE(shownOnScreen(window->m_pNoRivalView.get()));
    EXPECT_FALSE(window->m_pRivalView->isVisible());
    EXPECT_EQ(labelText(window->m_pOverViewMyScoreLabel1.get()), "120");
    EXPECT_EQ(labelText(window->m_pOverViewMyRankLabel1.get()), "1000");
    // The window shows three cards at most: a map with five cars gives 3, one with two gives 2.
    // The template argument is spelled out because size() and the literal 3 have different types.
    EXPECT_EQ(cardsIn(window->m_pCarInfoContainer.get()).size(),
              std::min<size_t>(GameDataLoader::getInstance()->getPVPRepCars("pvpMap3").size(), 3));

    tapNamed("matchButton");
    ASSERT_TRUE(allAnswered());
    // The match is settled from the stored maps alone while one is still locked, so pressing the
    // button sends nothing and the coins stay as they were.
    EXPECT_EQ(server.requestCount("/pvp"), 0);
    EXPECT_EQ(window->getMatchMapKey(), "pvpMap3");
    EXPECT_EQ(db()->getUserRealCoins(), 500) << "no fee without an opponent";
    // The ranking is by points: no per-map columns.
    tapNamed("pvpTab3");
    ASSERT_EQ(window->getRankingRows().size(), 3u);
    EXPECT_FALSE(window->getRankingRows()[0]->m_pTopScoreInfoNode->isVisible());
}

TEST_F(EventWindowsTest, AMatchAgainstADownloadedRunPaysTheFeeAndShowsWhatIsAtStake)
{
    registerName("Dara");
    // With these five unlocked no locked map is left to offer, so the button asks the server for a
    // rival.
    unlockPVPMaps(5);
    setEnergyAndCoins(10, 500);
    storeEvent(5000, 120, 1000, Event_DB::kSynced, "[]", kPVPEventKey);
    const std::string run = runBytes("pvpMap2");
    // One address serves two requests, told apart by the type parameter: a download gets the raw
    // bytes of the run, anything else the encrypted description of the rival. The run is captured
    // by reference, so no request may outlast the test body; allAnswered() sees to that.
    server.route("/pvp",
                 [&](const httplib::Request& request, httplib::Response& response)
                 {
                     server.hold(); // until the window has been seen waiting
                     if (request.get_param_value("type") == "download")
                     {
                         response.set_content(run, "application/octet-stream");
                         return;
                     }
                     response.set_content(GameUtil::rc4Hex(GameUtil::payloadKey(), R"({"matchedRank": 1100,
                         "matchedMap": "pvpMap2", "name": "Rival", "country": "FR", "totalScore": 420,
                         "info": [{"mapKey": "pvpMap2", "bestScore": 9, "playTime": "50.00",
                                   "carKey": ["newcar1", "newcar4"]}]})"),
                                          "text/plain");
                 });
    PVPEventPopWindow* window = openPVPWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(shownOnScreen(window->m_pNoMatchView.get())) << "no match chosen yet";
    EXPECT_FALSE(window->m_pOverView3RematchBtn->isVisible());

    tapNamed("matchButton");
    EXPECT_TRUE(window->getLoadingLayer()->isVisible());
    server.release();
    ASSERT_TRUE(allAnswered());
    host.runFrames(1);
    EXPECT_FALSE(window->getLoadingLayer()->isVisible());
    EXPECT_EQ(window->getMatchMapKey(), "pvpMap2");
    ASSERT_TRUE(window->hasRival());
    // By now the rival's description and run have both arrived, and the fee has been taken exactly
    // once.
    EXPECT_EQ(db()->getUserRealCoins(), 500 - PVPMatch::kMatchFee);
    EXPECT_FALSE(window->m_pNoMatchView->isVisible());
    EXPECT_TRUE(shownOnScreen(window->m_pRivalView.get()));
    EXPECT_EQ(labelText(window->m_pEventRivalNameLabel.get()), "Rival");
    EXPECT_EQ(labelText(window->m_pOverViewRepRankLabel.get()), "1100");
    EXPECT_EQ(labelText(window->m_pOverViewRepScoreLabel.get()), "420");
    // The stake is worked out from the player's stored 1000 and the rival's 1100 in the answer.
    // The label shows whole points, so a win worth 12.7 would read +12.
    const PVPMatchPoints points = PVPMatchPoints::of(1000, 1100);
    EXPECT_EQ(labelText(window->m_pWinScoreLabel.get()), "+" + std::to_string(static_cast<int>(points.win)));
    EXPECT_EQ(labelText(window->m_pLoseScoreLabel.get()), "-10");
    EXPECT_EQ(cardsIn(window->m_pCarInfoContainer.get()).size(), 2u) << "the cars of the run to beat";
    EXPECT_TRUE(window->m_pOverView3RematchBtn->isVisible());
}

TEST_F(EventWindowsTest, AnEndedHeadToHeadEventDisablesItsButtonsAndLeavingClearsEveryService)
{
    registerName("Dara");
    storeEvent(0, 300, 1000, Event_DB::kSynced | Event_DB::kSettled, "[]", kPVPEventKey);
    PVPEventPopWindow* window = openPVPWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isResultShown());
    EXPECT_TRUE(window->m_pEventOverView->isVisible());
    for (const eng::MenuItem* button : {window->m_pOverViewMatchBtn.get(), window->m_pGetLuckyCarBtn.get()})
    {
        EXPECT_FALSE(button->isEnabled());
    }
    // Whatever slots hold it, none does once it is gone.
    NetEvent::getInstance()->setListener(window);
    // The slots are filled by hand, so the checks after closing prove that the window clears each
    // of them, whether or not opening it had taken that slot.
    DownloadReplay::getInstance()->setListener(window);
    UploadReplay::getInstance()->setListener(window);
    tapNamed("closeButton");
    // The window may be destroyed by now, so it is looked up afresh instead of being reached
    // through the old pointer.
    EXPECT_EQ(find<PVPEventPopWindow>(), nullptr);
    EXPECT_EQ(NetEvent::getInstance()->getListener(), nullptr);
    EXPECT_EQ(DownloadReplay::getInstance()->getListener(), nullptr);
    EXPECT_EQ(UploadReplay::getInstance()->getListener(), nullptr);
}

// ---- the name entry ----

TEST_F(EventWindowsTest, TheNameEntryRefusesShortNamesAndLetsATakenOrFailedNameBeTriedAgain)
{
    // One attempt at registering: what is typed, how the server replies, and the tip and number of
    // requests that must follow. An empty tip means that the label stays hidden.
    struct Case
    {
        const char* typed;
        int status;
        const char* body;
        const char* tip; ///< null: the event window takes over
        int requests;
    };
    // Blanks around the name do not count, so a Z between spaces is as short as a lone A and is
    // never sent. Reply 0 means taken, 1 accepted, and an unknown 7 just ends the wait without a
    // tip. The accepted name comes last, because it is stored and opens the event window, which
    // the checks of the other rows forbid.
    const Case cases[] = {
        {"A", 200, "1", InputNamePopWindow::kShortTip, 0},
        {"  Z  ", 200, "1", InputNamePopWindow::kShortTip, 0},
        {"Alda", 200, "0", InputNamePopWindow::kTakenTip, 1},
        {"Alda", 500, "", InputNamePopWindow::kServerTip, 1},
        {"Alda", 200, "7", "", 1},
        {" Dara ", 200, "1", nullptr, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        server.answer("/checkName", c.status, c.body);
        // Accepting a name opens the event window, which asks for the event right away, so this
        // answer must be ready as well.
        answerEvents(5000, "[]");
        // The server counts over the whole test, so each pass compares with the count it started
        // from.
        const int before = server.requestCount("/checkName");
        InputNamePopWindow* window = show(InputNamePopWindow::node());
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(log.saw("Assertion failed"));
        EXPECT_FALSE(window->m_pTipLabel->isVisible());
        // An accepted name takes the window out of the scene during the wait, and the checks after
        // it still read its state.
        eng::RefPtr<InputNamePopWindow> keep(window);
        window->m_pNameEditBox->setText(c.typed);
        // Pressed without a frame after it, so the answer cannot have been delivered yet.
        window->onConfirmBtnClicked(window->m_pSubmitBtn.get());
        if (c.requests)
        {
            EXPECT_TRUE(window->isWaiting());
            EXPECT_TRUE(window->getLoadingLayer()->isVisible());
            EXPECT_FALSE(window->m_pSubmitBtn->isEnabled()) << "one request at a time";
        }
        ASSERT_TRUE(allAnswered());
        host.runFrames(1);
        EXPECT_EQ(server.requestCount("/checkName") - before, c.requests);
        EXPECT_FALSE(window->isWaiting());
        if (!c.tip)
        {
            EXPECT_EQ(window->getParent(), nullptr) << "the name window hands over";
            EXPECT_NE(find<EventPopWindow>(), nullptr);
            EXPECT_EQ(db()->getUserName(), "Dara") << "stored without the blanks typed around it";
            continue;
        }
        EXPECT_EQ(db()->getUserName(), "");
        EXPECT_TRUE(window->m_pSubmitBtn->isEnabled()) << "the player may try again";
        EXPECT_EQ(find<EventPopWindow>(), nullptr);
        // An empty tip starts with the terminating zero, so this one comparison covers both the
        // rows with a tip and the one without.
        EXPECT_EQ(window->m_pTipLabel->isVisible(), *c.tip != '\0');
        if (*c.tip)
        {
            // The tips in the table are text keys, so the label is compared with the translated
            // text.
            EXPECT_EQ(window->m_pTipLabel->getString(), MenuDisplay::localizedText(c.tip));
        }
        window->close();
        host.runFrames(1);
        EXPECT_EQ(NetPostName::getInstance()->getListener(), nullptr);
    }
}

// ---- the hub's entry ----

TEST_F(EventWindowsTest, TheHubsEventButtonsAskForANameFirst)
{
    // Each row names the button, whether the player has a name, and which one of the three windows
    // must open. All three are checked, so a second window opening along with the right one fails
    // too.
    struct Case
    {
        const char* button;
        bool named;
        bool name, timed, headToHead;
    };
    for (const Case& c : {Case{"eventButton", false, true, false, false}, Case{"eventButton", true, false, true, false},
                          Case{"pvpEventButton", false, true, false, false},
                          Case{"pvpEventButton", true, false, false, true}})
    {
        SCOPED_TRACE(std::string(c.button) + (c.named ? ", named" : ""));
        registerName(c.named ? "Dara" : "");
        // A new hub scene on each pass leaves behind the window the previous pass opened.
        host.runScene(StartMenuLayer::scene(false, 0, "", false));
        host.runFrames(3);
        tapNamed(c.button);
        EXPECT_EQ(find<InputNamePopWindow>() != nullptr, c.name);
        EXPECT_EQ(find<EventPopWindow>() != nullptr, c.timed);
        EXPECT_EQ(find<PVPEventPopWindow>() != nullptr, c.headToHead);
    }
    // A name registered from the head-to-head button leads on to the head-to-head window.
    registerName("");
    server.answer("/checkName", 200, "1");
    // The last pass of the loop left the head-to-head window open over the hub, and it has to go
    // before the button below can be tapped.
    tapNamed("closeButton");
    tapNamed("pvpEventButton");
    InputNamePopWindow* naming = find<InputNamePopWindow>();
    ASSERT_NE(naming, nullptr);
    naming->m_pNameEditBox->setText("Dara");
    tapNamed("submitButton");
    ASSERT_TRUE(allAnswered());
    host.runFrames(1);
    EXPECT_EQ(find<InputNamePopWindow>(), nullptr);
    // The name window remembers which button led to it: here it hands over to the head-to-head
    // window, while in the name entry test it hands over to the timed event's.
    EXPECT_NE(find<PVPEventPopWindow>(), nullptr);
    EXPECT_EQ(find<EventPopWindow>(), nullptr);

    // Back from a head-to-head race, the hub opens that window with the map just raced.
    host.runScene(StartMenuLayer::scene(true, 2, "pvpMap2", true));
    host.runFrames(3);
    PVPEventPopWindow* window = find<PVPEventPopWindow>();
    ASSERT_NE(window, nullptr);
    // Both values were given to the hub's scene and must reach the window unchanged, as
    // openPVPWindow() otherwise passes an empty key and false.
    EXPECT_EQ(window->getPendingMapKey(), "pvpMap2");
    EXPECT_TRUE(window->isAfterRace());
}

// ---- texts ----

TEST(EventDisplay, TimesTitlesAndFlags)
{
    testsupport::ScopedSearchPaths paths{{SB_TEST_RESOURCES}};
    EXPECT_EQ(EventDisplay::flagPicture("DE"), "country/DE.png");
    EXPECT_EQ(EventDisplay::flagPicture("de"), "country/DE.png") << "codes are upper case";
    // Wrong length, a path and a blank are refused by their form. XX has the form of a code and is
    // refused all the same, so form alone is not enough to get a picture.
    for (const char* refused : {"", "D", "DEUT", "../DE", "D E", "XX"})
    {
        EXPECT_EQ(EventDisplay::flagPicture(refused), "") << refused;
    }
    // The fraction is cut, not rounded: 75.99 counts as 75 seconds, one minute and 15.
    EXPECT_EQ(EventDisplay::raceTime(75.99f), "01:15");
    EXPECT_EQ(EventDisplay::raceTime(-3.0f), "00:00");
    // NaN compares false with every number, so a plain test for negative values would let it
    // through. The huge value on the next line does not fit an int and has to be limited before it
    // is converted; the limit is 99:59, or 5999 seconds.
    EXPECT_EQ(EventDisplay::raceTime(std::numeric_limits<float>::quiet_NaN()), "00:00");
    EXPECT_EQ(EventDisplay::raceTime(1e30f), "99:59");
    EXPECT_EQ(EventDisplay::countdown(90061), "01:01:01:01");
    EXPECT_EQ(EventDisplay::countdown(-5), "00:00:00:00");
    // Each family of keys has its own rule: event maps are numbered from eventMap10, so 12 becomes
    // MAP3, while the head-to-head and challenge maps keep the number in their key and differ in
    // the case of the word.
    EXPECT_EQ(EventDisplay::mapTitle("eventMap12"), "MAP3");
    EXPECT_EQ(EventDisplay::mapTitle("pvpMap2"), "Map2");
    EXPECT_EQ(EventDisplay::mapTitle("challenge1"), "MAP1");
}

} // namespace
