// The event client: the payload encoding, the reading of answers, storing and settling, the
// window's request rules, and answers from a server that does not play fair.
#include "NetEventFixture.h"

#include "net/EventInfo.h"
#include "support/TestSupport.h"

#include <climits>

namespace
{

// The tests feed made-up server answers to the event client and check what ends up in the save,
// what is paid and who is told. Some call the parsing helpers or storeAnswer directly; those on
// HostileEventServer go the whole way through a local HTTP server and must wait with allAnswered
// before looking at the result. storedEvent builds the record as it was before and answerJson the
// answer that meets it. Time stands still at kClientStart, so ages and countdowns come out exact.
Event_DB storedEvent(int flag, int countdownNet, int secondsAgo, int bestScore = 0)
{
    Event_DB event;
    event.key = kTimedEventKey;
    event.period = "week 1";
    event.flag = flag;
    event.countdownNet = countdownNet;
    // Ages the record by moving its time stamp back, as the clock itself stands still. With
    // countdownNet 1000 and secondsAgo 400, 600 seconds remain now.
    event.timeLocal = static_cast<int>(eng::Clock::nowSeconds()) - secondsAgo;
    event.bestScore = bestScore;
    return event;
}

// `finished` goes into the JSON unquoted, so a caller can pass true, false or a quoted "true" to
// try the text form. The ranking is the same single row whatever the rank.
std::string answerJson(const std::string& period, int countDown, const std::string& finished, int rank = 1)
{
    return R"({"eventKey": "event4", "eventName": "Hill Week", "eventPeriod": ")" + period +
           R"(", "eventCountDown": )" + std::to_string(countDown) + R"(, "finished": )" + finished +
           R"(, "rank": )" + std::to_string(rank) +
           R"(, "records": [{"name": "Alda", "totalScore": 1200, "country": "de", "info": []}]})";
}

} // namespace

TEST(EventPayload, Rc4HexIsTheStandardCipherInLowercaseHexAndDecodesBack)
{
    // The published RC4 vector for key "Key", text "Plaintext".
    EXPECT_EQ(GameUtil::rc4Hex("Key", "Plaintext"), "bbf316e8d940af0ad3");
    EXPECT_EQ(GameUtil::rc4Hex("Key", ""), "");
    EXPECT_EQ(GameUtil::decodeAnswer("bbf316e8d940af0ad3", "Key"), "Plaintext");
    // Upper case reads as lower; a last odd character is ignored.
    EXPECT_EQ(GameUtil::decodeAnswer("BBF316E8D940AF0AD3", "Key"), "Plaintext");
    EXPECT_EQ(GameUtil::decodeAnswer("bbf316e8d940af0ad3f", "Key"), "Plaintext");
    // One character outside the hex digits is enough to turn the whole text down.
    EXPECT_FALSE(GameUtil::isHexText("bbf3zz"));
    const std::string text = R"({"name": "Jöhn & <co>"})";
    // Without a key argument decodeAnswer uses the payload key, so it undoes what was enciphered
    // with payloadKey(). The two-byte ö shows that the cipher works on bytes, not characters.
    EXPECT_EQ(GameUtil::decodeAnswer(GameUtil::rc4Hex(GameUtil::payloadKey(), text)), text);
}

TEST(EventPayload, UrlEncodingKeepsOnlyUnreservedCharacters)
{
    EXPECT_EQ(GameUtil::urlEncode("aZ09-._~"), "aZ09-._~");
    // Encoding goes byte by byte, so the two bytes of é become %C3%A9. A space becomes %20 rather
    // than a plus sign, and a real plus becomes %2B, so the two can't be confused.
    EXPECT_EQ(GameUtil::urlEncode("a b&c=d/%+\xc3\xa9"), "a%20b%26c%3Dd%2F%25%2B%C3%A9");
}

TEST(EventAnswer, MembersReadByTypeAndOthersReadEmptyOrSaturated)
{
    struct Case
    {
        const char* json;
        int rank;
        int countDown;
        bool finished;
        const char* period;
    };
    // A member of the wrong type reads as 0, false or empty without spoiling its neighbours.
    // Numbers outside int stop at its ends: 1e300 gives INT_MAX and -99999999999999999999 gives
    // INT_MIN, while 12.9 loses its fraction and gives 12. `finished` accepts the boolean or the
    // exact text "true", but neither "TRUE" nor 1. Text that is no JSON object gives all defaults
    // instead of an error.
    const Case cases[] = {
        {R"({"rank": 3, "eventCountDown": 60, "finished": true, "eventPeriod": "1-7 May"})", 3, 60, true,
         "1-7 May"},
        {R"({"finished": "true"})", 0, 0, true, ""},
        {R"({"finished": "TRUE"})", 0, 0, false, ""},
        {R"({"finished": 1})", 0, 0, false, ""},
        {R"({"rank": "3", "eventCountDown": [60], "finished": {}, "eventPeriod": {"a": 1}})", 0, 0, false,
         ""},
        {R"({"rank": 1e300, "eventCountDown": -99999999999999999999})", INT_MAX, INT_MIN, false, ""},
        {R"({"rank": 18446744073709551615, "eventCountDown": 12.9})", INT_MAX, 12, false, ""},
        {R"([1, 2, 3])", 0, 0, false, ""},
        {R"("event4")", 0, 0, false, ""},
        {"not json", 0, 0, false, ""},
        {"", 0, 0, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        const TopEventDB top = GameUtil::getTopEventDB(c.json);
        EXPECT_EQ(top.rank, c.rank);
        EXPECT_EQ(top.eventCountDown, c.countDown);
        EXPECT_EQ(top.finished, c.finished);
        EXPECT_EQ(top.eventPeriod, c.period);
        // None of the cases names an event, so the key has to read empty.
        EXPECT_EQ(top.eventKey, "");
    }
}

TEST(EventAnswer, RankingRowsSkipThoseWithoutInfoAndTakeNullCountryAsEmpty)
{
    // Of the four entries two survive. Ghost is dropped for its null info and the bare string for
    // not being an object, while Brin's empty info list is enough to keep a row.
    const TopEventDB top = GameUtil::getTopEventDB(R"({"eventKey": "event4", "records": [
        {"name": "Alda", "totalScore": 1200, "country": null, "info": [{"mapKey": "eventMap10", "bestScore": 1200}]},
        {"name": "Ghost", "totalScore": 999, "country": "fr", "info": null},
        "not a row",
        {"name": "Brin", "totalScore": "lots", "country": "de", "info": []}]})");
    EXPECT_EQ(top.eventKey, "event4");
    const std::vector<userRankInfo> rows = GameUtil::getTopEventInfo(top.records);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Alda");
    EXPECT_EQ(rows[0].totalScore, 1200);
    EXPECT_EQ(rows[0].country, "");
    EXPECT_EQ(GameUtil::getUserEventInfo(rows[0].info).at("eventMap10").bestScore, 1200);
    EXPECT_EQ(rows[1].name, "Brin");
    // A total that is no number counts as 0 and does not cost the player the row.
    EXPECT_EQ(rows[1].totalScore, 0);
    // A ranking that is no array lists nobody.
    EXPECT_TRUE(
        GameUtil::getTopEventInfo(GameUtil::getTopEventDB(R"({"records": {"a": 1}})").records).empty());
}

TEST_F(NetEventFixture, TheOwnRecordKeepsTheFirstEntryPerMapAndReadsBackPerMap)
{
    // The first entry for eventMap10 wins with 700 even though the later one has 900, and the
    // entry without a map key is dropped. playTime may come as text or as a number. carKey has to
    // be an array, from which the 5 is left out; the plain string given for eventMap11 yields no
    // cars.
    const std::map<std::string, UserEventInfo> entries = GameUtil::getUserEventInfo(R"({"info": [
        {"mapKey": "eventMap10", "bestScore": 700, "playTime": "61.25", "carKey": ["newcar1", 5, "newcar4"]},
        {"mapKey": "eventMap10", "bestScore": 900},
        {"bestScore": 50},
        {"mapKey": "eventMap11", "bestScore": "x", "playTime": 12.5, "carKey": "newcar1"}]})");
    ASSERT_EQ(entries.size(), 2u);
    const UserEventInfo& first = entries.at("eventMap10");
    EXPECT_EQ(first.bestScore, 700);
    EXPECT_FLOAT_EQ(first.playTime, 61.25f);
    EXPECT_EQ(first.carKeys, (std::vector<std::string>{"newcar1", "newcar4"}));
    EXPECT_EQ(entries.at("eventMap11").bestScore, 0);
    EXPECT_FLOAT_EQ(entries.at("eventMap11").playTime, 12.5f);
    EXPECT_TRUE(entries.at("eventMap11").carKeys.empty());

    // Written by the game and read back through the save.
    UserName_DB name;
    // getUserEventStr takes the player's name from the save, so it has to be stored before the
    // record is written. Reading the row first keeps its other fields as they are.
    ASSERT_TRUE(db()->queryName(name));
    name.userName = "Alda";
    ASSERT_TRUE(db()->updateUserName(name));
    Event_DB event = Event_DB::fresh(kTimedEventKey);
    // The total is handed in beside the entries: 700 for eventMap10 plus 0 for eventMap11.
    event.self = GameUtil::getUserEventStr({first, entries.at("eventMap11")}, 700);
    ASSERT_TRUE(db()->updateEventDB(event));
    const UserEventInfo read = db()->getSelfEventMapInfo(kTimedEventKey, "eventMap10");
    EXPECT_EQ(read.bestScore, 700);
    EXPECT_FLOAT_EQ(read.playTime, 61.25f);
    EXPECT_EQ(read.carKeys, first.carKeys);
    // A map that was not raced gives an entry with an empty key rather than a failure, so callers
    // can tell by mapKey.
    EXPECT_EQ(db()->getSelfEventMapInfo(kTimedEventKey, "eventMap12").mapKey, "");
    Json::Value self;
    ASSERT_TRUE(Json::Reader().parse(event.self, self));
    EXPECT_EQ(self["name"].asString(), "Alda");
    EXPECT_EQ(self["totalScore"].asInt(), 700);
    // The play time is written as text, one of the two forms the reader accepts.
    EXPECT_EQ(self["info"][0]["playTime"].asString(), "61.25");
}

TEST_F(NetEventFixture, KeysThatAreNotUtf8AreRefusedAndWhatIsTakenInReadsBackTheSame)
{
    struct Case
    {
        const char* what;
        std::string key;
        bool kept;
    };
    // The refused bytes are each wrong in a different way: C0 AF is a two-byte spelling of the
    // slash, ED A0 80 would be U+D800 and F4 90 80 80 would be U+110000, one past the last code
    // point. The three kept keys cover sequences of one to four bytes.
    const Case cases[] = {
        {"plain", "eventMap10", true},
        {"two- and three-byte characters", "carte\xC3\xA9\xE2\x82\xAC", true},
        {"a four-byte character", "map\xF0\x9F\x9A\x97", true},
        {"a stray continuation byte", "event\x80Map", false},
        {"a sequence cut short", "eventMap\xC3", false},
        {"an overlong form", "\xC0\xAFmap", false},
        {"a surrogate", "map\xED\xA0\x80", false},
        {"past U+10FFFF", "map\xF4\x90\x80\x80", false},
        {"a byte no character starts with", "map\xFF", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The raw bytes go in both as map key and as car key, so one answer tests both places.
        const std::string answer = R"({"info": [{"mapKey": ")" + c.key +
                                   R"(", "bestScore": 40, "carKey": ["newcar1", ")" + c.key + R"("]}]})";
        const std::map<std::string, UserEventInfo> entries = GameUtil::getUserEventInfo(answer);
        // Stops the test if the entry is not there, because the at() below would throw.
        ASSERT_EQ(entries.size(), c.kept ? 1u : 0u);
        if (!c.kept)
            continue;
        const UserEventInfo& entry = entries.at(c.key);
        EXPECT_EQ(entry.carKeys, (std::vector<std::string>{"newcar1", c.key}));

        // Written out as the own record is and read back: the same entry.
        const std::map<std::string, UserEventInfo> again =
            GameUtil::getUserEventInfo(GameUtil::getUserEventStr({entry}, 40));
        ASSERT_EQ(again.size(), 1u);
        // The key must come back byte for byte, since entries are looked up by it; a replaced
        // character would make the map's result impossible to find.
        EXPECT_EQ(again.begin()->first, c.key);
        EXPECT_EQ(again.begin()->second.carKeys, entry.carKeys);
    }

    // A car key that is no text of characters is left out like one that is no text at all.
    const auto mixed = GameUtil::getUserEventInfo(std::string(R"({"info": [{"mapKey": "eventMap11", "carKey": ["newcar1", "new)") +
                                                  "\xC3" R"(car", "newcar4"]}]})");
    // C3 opens a two-byte character but is followed by the letter c, so the middle key is
    // malformed. The loss stays with that one key: the entry and its other two cars remain.
    EXPECT_EQ(mixed.at("eventMap11").carKeys, (std::vector<std::string>{"newcar1", "newcar4"}));
}

TEST_F(NetEventFixture, AnAnswerForANewEventCreatesASyncedRecord)
{
    // Nothing is stored for the event yet, so the record is built from the answer alone.
    ASSERT_TRUE(events()->storeAnswer(kTimedEventKey,
                                      GameUtil::getTopEventDB(answerJson("week 1", 600, "false", 4))));
    const Event_DB event = timedEvent();
    // Compares the whole flag word, so no other flag may be set on a record just created.
    EXPECT_EQ(event.flag, Event_DB::kSynced);
    EXPECT_EQ(event.bestScore, 0);
    EXPECT_EQ(event.self, "");
    EXPECT_EQ(event.rank, 4);
    EXPECT_EQ(event.name, "Hill Week");
    EXPECT_EQ(event.countdownNet, 600);
    // The countdown of 600 counts from this stamp, which is the client's own clock at the time of
    // storing.
    EXPECT_EQ(event.timeLocal, kClientStart);
    EXPECT_EQ(GameUtil::getTopEventInfo(event.top).at(0).name, "Alda");
    EXPECT_EQ(listener.results, 1);
    // An answer about another event than the one asked for changes nothing.
    EXPECT_FALSE(events()->storeAnswer("pvp2", GameUtil::getTopEventDB(answerJson("week 1", 600, "false"))));
    // A refused answer must not reach the listener either, so the count stays at the one from
    // before.
    EXPECT_EQ(listener.results, 1);
}

TEST_F(NetEventFixture, AnEndedEventIsSettledOnceWhenTheServerSaysItIsFinished)
{
    struct Case
    {
        const char* what;
        int countDown;
        const char* finished;
        int bestScore;
        int rank;
        bool settled;
        int coins;
        int gems;
        size_t cars;
    };
    // Settling needs both a countdown of 0 or less and a finished answer; either alone leaves the
    // record open. Once both hold, the record is settled even if nothing is paid, as with a best
    // score of 0 or with rank 99, which lies beyond the last reward range of 2 to 10. Rank 3 falls
    // into that range and brings 300 coins.
    const Case cases[] = {
        {"running", 100, "true", 500, 1, false, 0, 0, 0},
        {"ended, not final yet", 0, "false", 500, 1, false, 0, 0, 0},
        {"ended, nothing played", 0, "true", 0, 1, true, 0, 0, 0},
        {"ended, first", 0, "true", 500, 1, true, 1000, 10, 1},
        {"ended, third", -3, "\"true\"", 500, 3, true, 300, 0, 0},
        {"ended, out of the table", 0, "true", 500, 99, true, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Sells the cars of the case before, as a newcar2 won there would upset the count here.
        // The loop walks a copy of the map, so selling can't disturb the iteration.
        for (const auto& [id, car] : std::map<int, CarInfo_DB>(db()->getCarMap()))
            ASSERT_TRUE(db()->sellCar(id));
        // The record's own countdown ran out 100 seconds ago in every case, so the "running" case
        // shows that the new answer's countdown decides, not the stored one.
        ASSERT_TRUE(db()->updateEventDB(storedEvent(Event_DB::kSynced, 100, 200, c.bestScore)));
        // Both balances are taken before the first answer and used for both rounds, so a second
        // payment would show as twice the expected gain.
        const int coins = db()->getUserRealCoins();
        const int gems = db()->getUserRealGems();
        const TopEventDB top = GameUtil::getTopEventDB(answerJson("week 1", c.countDown, c.finished, c.rank));
        for (int answer = 0; answer < 2; ++answer) // the same answer again pays nothing more
        {
            ASSERT_TRUE(events()->storeAnswer(kTimedEventKey, top));
            EXPECT_EQ((timedEvent().flag & Event_DB::kSettled) != 0, c.settled);
            EXPECT_EQ(db()->getUserRealCoins(), coins + c.coins);
            EXPECT_EQ(db()->getUserRealGems(), gems + c.gems);
            EXPECT_EQ(db()->getCarsByKey("newcar2").size(), c.cars);
            EXPECT_EQ(timedEvent().bestScore, c.bestScore);
        }
    }
}

TEST_F(NetEventFixture, ANewPeriodStartsANewRecordSoItsRewardIsPaidToo)
{
    UserName_DB name;
    ASSERT_TRUE(db()->queryName(name));
    name.userName = "Alda";
    ASSERT_TRUE(db()->updateUserName(name));
    // This record has been paid already. If its settled flag or best score were carried into the
    // next period, the reward for week 2 would be withheld or reckoned from old results.
    Event_DB paid = storedEvent(Event_DB::kSynced | Event_DB::kSettled, 0, 700, 800);
    paid.self = GameUtil::getUserEventStr({{"eventMap10", 800, 50.0f, {"newcar4"}}}, 800);
    ASSERT_TRUE(db()->updateEventDB(paid));

    // The changed period text is what starts the new record; the event key is the same as before.
    ASSERT_TRUE(
        events()->storeAnswer(kTimedEventKey, GameUtil::getTopEventDB(answerJson("week 2", 900, "false"))));
    Event_DB next = timedEvent();
    EXPECT_EQ(next.period, "week 2");
    EXPECT_EQ(next.bestScore, 0);
    EXPECT_EQ(next.flag, Event_DB::kSynced);
    // The best of 800 from week 1 must be gone from the per-map entries too, or a result of 400 in
    // week 2 would not count as an improvement.
    EXPECT_EQ(db()->getSelfEventMapInfo(kTimedEventKey, "eventMap10").bestScore, 0);
    Json::Value self;
    // The own record is emptied of results but still names the player, so it is JSON and not an
    // empty string as for an event first seen.
    ASSERT_TRUE(Json::Reader().parse(next.self, self));
    EXPECT_EQ(self["name"].asString(), "Alda");
    EXPECT_TRUE(self.isMember("udid"));

    // A result of the new period, and its end, pays again.
    ASSERT_TRUE(events()->recordRaceResult(kTimedEventKey, {"eventMap10", 400, 40.0f, {"newcar4"}}));
    // A lower score on a map that already has 400 is turned down and leaves the best score alone.
    EXPECT_FALSE(events()->recordRaceResult(kTimedEventKey, {"eventMap10", 300, 30.0f, {"newcar4"}}));
    const int coins = db()->getUserRealCoins();
    ASSERT_TRUE(
        events()->storeAnswer(kTimedEventKey, GameUtil::getTopEventDB(answerJson("week 2", 0, "true", 2))));
    // Rank 2 earns 300 coins although the record of the week before was settled.
    EXPECT_EQ(db()->getUserRealCoins(), coins + 300);
    EXPECT_EQ(timedEvent().bestScore, 400);
}

TEST_F(NetEventFixture, ARaceResultKeepsEachMapsBestAndTheirSum)
{
    ASSERT_TRUE(db()->updateEventDB(storedEvent(Event_DB::kSynced, 1000, 400)));
    ASSERT_TRUE(events()->recordRaceResult(kTimedEventKey, {"eventMap10", 500, 61.0f, {"newcar4"}}));
    ASSERT_TRUE(events()->recordRaceResult(kTimedEventKey, {"eventMap11", 300, 20.0f, {"newcar1"}}));
    // Replaces the 500 of the same map instead of adding to it, so the sum becomes 650 + 300 =
    // 950.
    ASSERT_TRUE(events()->recordRaceResult(kTimedEventKey, {"eventMap10", 650, 58.0f, {"newcar1"}}));
    // An equal score is no improvement, even with a shorter play time.
    EXPECT_FALSE(events()->recordRaceResult(kTimedEventKey, {"eventMap11", 300, 19.0f, {"newcar1"}}));
    const Event_DB event = timedEvent();
    EXPECT_EQ(event.bestScore, 950);
    // The new result is not on the server yet, so the record no longer counts as synced. Recording
    // also renews the time stamp, as the check 5 seconds later still finds the post recent. The
    // countdown therefore has to drop by the 400 seconds already gone, from 1000 to 600, or the
    // event would seem to run longer.
    EXPECT_EQ(event.flag & Event_DB::kSynced, 0);
    // The event still ends when it did.
    EXPECT_EQ(NetEvent::remainingSeconds(event, kClientStart), 600);
    // The cars belong to the best run: newcar1 came with the 650 and displaced newcar4 from the
    // 500.
    EXPECT_EQ(db()->getSelfEventMapInfo(kTimedEventKey, "eventMap10").carKeys,
              std::vector<std::string>{"newcar1"});
    // Unsent just now: a window opened at once waits for that post.
    EXPECT_EQ(NetEvent::decideRequest(event, kClientStart + 5), NetEvent::Request::WaitForPost);
    // Recording a result sends a post. It fails at the unused port, but its completion still has
    // to be delivered before the test ends.
    EXPECT_TRUE(allAnswered());
}

TEST_F(NetEventFixture, TheWindowAsksOnlyWhenTheRecordIsStaleUnsentOrUnsettled)
{
    using R = NetEvent::Request;
    constexpr int kSynced = Event_DB::kSynced;
    constexpr int kSettled = Event_DB::kSettled;
    struct Case
    {
        const char* what;
        int flag;
        int countdownNet;
        int secondsAgo;
        R request;
    };
    // The ages sit on both sides of each limit. An unsent result waits up to 29 seconds for its
    // post and is posted again from 31; at exactly 30 neither rule applies. A stored record serves
    // for 1800 seconds and is fetched at 1801. An event that is over is fetched even with a result
    // unsent, and it may have run out since it was stored: 20 seconds left 25 seconds ago is -5.
    // Settled records stop asking until they too go stale.
    const Case cases[] = {
        {"unsent, just posted", 0, 100, 29, R::WaitForPost},
        {"unsent, 30 s: the fetch rules decide", 0, 100, 30, R::UseStored},
        {"unsent, long ago", 0, 100, 31, R::Post},
        {"unsent, ended", 0, 0, 5, R::Fetch},
        {"never stored", kSynced | Event_DB::kRefreshWanted, 10, 0, R::Fetch},
        {"running, fresh", kSynced, 5000, 1800, R::UseStored},
        {"running, stale", kSynced, 5000, 1801, R::Fetch},
        {"ended, unsettled", kSynced, 0, 5, R::Fetch},
        {"ended, settled", kSynced | kSettled, 0, 5, R::UseStored},
        {"ended, settled, the next period may run", kSynced | kSettled, 0, 1801, R::Fetch},
        {"ran out since it was stored", kSynced, 100, 101, R::Fetch},
        {"unsent, ran out since", 0, 20, 25, R::Fetch},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(NetEvent::decideRequest(storedEvent(c.flag, c.countdownNet, c.secondsAgo),
                                          static_cast<int>(kClientStart)),
                  c.request)
            << c.what;
    }
    // A record that has not been filled by an answer has to be fetched, whatever its other values.
    EXPECT_EQ(NetEvent::decideRequest(Event_DB::fresh(kTimedEventKey), static_cast<int>(kClientStart)),
              R::Fetch);

    // With nothing due the window draws at once.
    ASSERT_TRUE(db()->updateEventDB(storedEvent(kSynced, 100, 10)));
    CountingEventListener window;
    // False means that no request was sent. The listener is called inside openFor itself, as no
    // frame runs before the count is checked.
    EXPECT_FALSE(events()->openFor(&window, kTimedEventKey));
    EXPECT_EQ(window.results, 1);
}

// ---------------------------------------------------------------- a hostile server

class HostileEventServer : public NetEventFixture
{
protected:
    // The base SetUp points every service at an unused port, so it has to run first; otherwise it
    // would overwrite the addresses set here.
    void SetUp() override
    {
        NetEventFixture::SetUp();
        events()->setBaseUrl(server.url("/"));
        NetPostName::getInstance()->setBaseUrl(server.url("/"));
        m_before = storedEvent(Event_DB::kSynced, 5000, 100, 1300);
        m_before.self = GameUtil::getUserEventStr({{"eventMap10", 1300, 61.0f, {"newcar4"}}}, 1300);
        // The odd spacing is deliberate: parsing and rewriting the text would change it, so
        // comparing strings later reveals even a rewrite with the same meaning.
        m_before.top = R"({ "records" : []})";
        ASSERT_TRUE(db()->updateEventDB(m_before));
    }

    // Outlives the clients that talk to it, because TearDown destroys those before the fixture's
    // members go.
    testsupport::LocalHttpServer server;
    testsupport::LogCapture log;
    Event_DB m_before;
};

TEST_F(HostileEventServer, BrokenAnswersChangeNothingStoredAndTellNobody)
{
    // Nested deeply enough to exhaust the stack of a parser that recurses without a limit. It has
    // to be turned down like other broken answers.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case
    {
        const char* what;
        int status;
        std::string body;
    };
    // The first body would settle the event and pay for the 1300 points if it came with status
    // 200, so there the status alone must hold it back. The next ones fail one stage later each:
    // not hex, empty, hex but no JSON, JSON but no object. The answer for pvp2 is well formed and
    // fails on its event key.
    const Case cases[] = {
        {"server error", 500, enciphered(answerJson("week 1", 0, "true"))},
        {"plain page", 200, "<html>maintenance</html>"},
        {"no body", 200, ""},
        {"hex of no JSON", 200, enciphered("garbage")},
        {"hex of an array", 200, enciphered("[1, 2]")},
        {"deep nesting", 200, enciphered(deep)},
        {"another event", 200, enciphered(R"({"eventKey": "pvp2", "eventCountDown": 0, "finished": true})")},
        {"too long", 200, std::string(NetEvent::kMaxAnswerBytes + 2, 'a')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each round gives the same path a new answer. The record needs no reset in between, since
        // every case has to leave it as it was.
        server.answer("/events", c.status, c.body);
        events()->getEventInfoRequest(kTimedEventKey, "Alda");
        ASSERT_TRUE(allAnswered());
        const Event_DB after = timedEvent();
        EXPECT_EQ(after.flag, m_before.flag);
        EXPECT_EQ(after.period, m_before.period);
        EXPECT_EQ(after.top, m_before.top);
        EXPECT_EQ(after.self, m_before.self);
        EXPECT_EQ(after.bestScore, m_before.bestScore);
        // The count runs on over all cases, so one notification in any of them would show from
        // there on.
        EXPECT_EQ(listener.results, 0);
    }
}

TEST_F(HostileEventServer, WrongTypesAndHugeNumbersAreStoredReadableWithoutLosingTheOwnRecord)
{
    server.answer("/events", 200,
                  enciphered(R"({"eventKey": "event4", "eventPeriod": {"from": 1}, "rank": 1e300,
                                 "eventCountDown": 99999999999999999999, "finished": [true],
                                 "records": [{"name": ["x"], "totalScore": 1e99, "info": {"mapKey": 1}}]})"));
    // The answer names the right event, so it is stored, with each unreadable member at its
    // default. The period is an object and reads as empty, which must not pass for a new period:
    // that would wipe the own record and its 1300 points.
    events()->getEventInfoRequest(kTimedEventKey, "Alda");
    ASSERT_TRUE(allAnswered());
    const Event_DB after = timedEvent();
    EXPECT_EQ(listener.results, 1);
    EXPECT_EQ(after.rank, INT_MAX);
    EXPECT_EQ(after.countdownNet, INT_MAX);
    // One second later the largest countdown is just one less, so the subtraction has not wrapped
    // round.
    EXPECT_EQ(NetEvent::remainingSeconds(after, static_cast<int>(kClientStart) + 1), INT_MAX - 1);
    EXPECT_EQ(after.self, m_before.self);
    EXPECT_EQ(after.bestScore, 1300);
    const std::vector<userRankInfo> rows = GameUtil::getTopEventInfo(after.top);
    // The row stays because its info is not null, but that info is an object instead of a list and
    // gives no map entries.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "");
    EXPECT_EQ(rows[0].totalScore, INT_MAX);
    EXPECT_TRUE(GameUtil::getUserEventInfo(rows[0].info).empty());
}

TEST_F(HostileEventServer, AnEndlessAnswerIsCutOffAndTheGameGoesOn)
{
    server.route("/events",
                 [](const httplib::Request&, httplib::Response& response)
                 {
                     response.set_chunked_content_provider("text/plain",
                                                           [](size_t, httplib::DataSink& sink)
                                                           {
                                                               const std::string block(64 * 1024, 'a');
                                                               // write returns false once the client has hung up,
                                                               // and passing that on ends the response. While the
                                                               // client keeps reading, the blocks of 64 KiB go on
                                                               // without end.
                                                               return sink.write(block.data(), block.size());
                                                           });
                 });
    events()->getEventInfoRequest(kTimedEventKey, "Alda");
    // allAnswered gives up after 10 seconds, so a client that kept on reading would fail here
    // instead of hanging the test.
    ASSERT_TRUE(allAnswered());
    // Makes sure that the size limit ended the request and not some other failure, which would
    // leave the record untouched as well.
    EXPECT_TRUE(log.saw("answer larger than"));
    EXPECT_EQ(timedEvent().bestScore, 1300);
    EXPECT_EQ(listener.results, 0);
}

TEST_F(HostileEventServer, RequestFieldsArriveAsSentWhateverTheyHold)
{
    std::vector<httplib::Params> received;
    std::mutex mutex;
    server.route("/events",
                 [&](const httplib::Request& request, httplib::Response& response)
                 {
                     // The handler runs on the server's threads and both requests may be in it at
                     // once, so the list they share is locked.
                     std::lock_guard<std::mutex> lock(mutex);
                     received.push_back(request.params);
                     // An error status keeps the client from taking these replies for answers;
                     // what counts here is what was sent.
                     response.status = 404;
                 });
    events()->getEventInfoRequest("ev&name=x", "Al da&%");
    events()->postScoreRequest("event4", "Alda", R"({"name": "a=b&c"})");
    ASSERT_TRUE(allAnswered());
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(received.size(), 2u);
    // The two requests run side by side: either may arrive first.
    if (received[0].count("data"))
        std::swap(received[0], received[1]);
    // Turns the multimap into a map for access by name. The data field has told the two requests
    // apart before this, as the fetch does not carry one.
    std::map<std::string, std::string> fetch(received[0].begin(), received[0].end());
    EXPECT_EQ(fetch.size(), 2u);
    // Left unescaped, this value would arrive as eventName "ev" and an extra name field "x". The
    // event name travels as plain text, while the player's name and the data are enciphered.
    EXPECT_EQ(fetch["eventName"], "ev&name=x");
    EXPECT_EQ(GameUtil::decodeAnswer(fetch["name"]), "Al da&%");
    std::map<std::string, std::string> post(received[1].begin(), received[1].end());
    EXPECT_EQ(GameUtil::decodeAnswer(post["data"]), R"({"name": "a=b&c"})");
}

TEST_F(HostileEventServer, NameAnswersThatAreNoNumberAreNoAnswer)
{
    struct Case
    {
        int status;
        std::string body;
        int code;
    };
    // Blanks around a number are allowed, as in " 7\n", but other characters are not, as in "1x".
    // Numbers too large for an int are refused instead of cut down, and a status of 500 makes even
    // a good body count as no answer. The listener gets -1 in all those cases.
    const Case cases[] = {
        {200, "0", 0},   {200, " 7\n", 7},         {200, "", -1},  {200, "<html>0</html>", -1},
        {200, "1x", -1}, {200, "99999999999", -1}, {500, "1", -1}, {200, std::string(100, '1'), -1},
    };
    NameResults results;
    NetPostName::getInstance()->setListener(&results);
    for (const Case& c : cases)
    {
        server.answer("/checkName", c.status, c.body);
        NetPostName::getInstance()->postNameRequest("Alda");
        // The completion arrives in the frames run here, so the listener's last code belongs to
        // this case.
        ASSERT_TRUE(allAnswered());
        EXPECT_EQ(results.codes.back(), c.code) << c.status << " '" << c.body << "'";
        // None of these answers may store the name, not even the "1" that comes with status 500.
        EXPECT_EQ(db()->getUserName(), "");
    }
}
