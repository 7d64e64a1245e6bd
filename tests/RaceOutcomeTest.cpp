/*
 * Settles finished races against a real save file and checks what comes out: best distance,
 * refunded energy, coins, experience, level-ups, the result piece and the analytics events. The
 * fixture loads small catalogues and opens the save; a test sets the starting values, calls settle
 * or gameOver with a record built by race(), then compares the save, the returned settlement or
 * the piece. Tests about stored values reopen the file first, so a change kept only in memory
 * fails them. Events reach a stubbed platform method, which keeps them in one list that sent()
 * searches. Tests of the bucket and number-to-text helpers need no fixture.
 */
#include "race/RaceOutcome.h"

#include "BuildSettings.h"
#include "base/Clock.h"
#include "core/Director.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "node/Layer.h"
#include "node/Scene.h"
#include "platform/PlatformCalls.h"
#include "save/DBHandler.h"
#include "testing/TestHost.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using Parameters = std::map<std::string, std::string>;

// These keys and costs go both into the catalogue lines in SetUp and into the expected refunds, so
// changing one here keeps the two in step. The costs differ (3 and 2), so a refund taken from the
// wrong map would show.
constexpr const char* kEndless = "endless9";
constexpr int kEndlessCost = 3;
constexpr const char* kEvent = "eventMap9";
constexpr int kEventCost = 2;

/// The race scene as the outcome sees it: a layer for the piece, a count of replay saves.
class FakeRace : public RaceOutcomeRace, public ResultRace
{
public:
    FakeRace() : m_layer(eng::Layer::create()) {}

    void save() override { ++saves; }
    eng::Node* getRaceLayer() override { return m_layer.get(); }
    // One object answers for both interfaces, so a test can check that the result piece was handed
    // this very race.
    ResultRace* getResultRace() override { return this; }
    eng::Scene* newRaceScene(const std::string&, const std::vector<int>&, int) override
    {
        // The map, the cars and the last argument are ignored: a caller gets an empty scene
        // whatever it asks for.
        return eng::Scene::create();
    }

    int saves = 0;

private:
    // Owns the layer, while getRaceLayer() hands out a bare pointer. A piece under this layer
    // should be examined while the FakeRace is still in scope.
    eng::RefPtr<eng::Layer> m_layer;
};

/// A save in the host's writable directory, two maps, three player levels (0, 100 and 300
/// experience), and the platform's analytics methods recording what they are sent.
class RaceOutcomeTest : public ::testing::Test
{
protected:
    // The catalogues and the save have to be ready before any test settles a race, since level and
    // refund depend on them. A failed ASSERT here makes gtest skip the test body, but TearDown
    // still runs.
    void SetUp() override
    {
        host.runScene(eng::Scene::create());
        ASSERT_TRUE(MapInfoLoader::getInstance()->initFromLines(
            {"#MAPINFOS",
             std::string(kEndless) + ",Badlands,endless,1,1,desert,1," + std::to_string(kEndlessCost) +
                 ",0,0",
             "challenge9,Glacier Run,challenge,1,1,snow,1,2,0,900",
             std::string(kEvent) + ",Harvest Cup,event,1,1,country,1," + std::to_string(kEventCost) + ",0,1000"},
            "maps.csv"));
        ASSERT_TRUE(RoleUpgradeInfoLoader::getInstance()->initFromLines(
            {"#ROLEUPGRADE", "1,0,10,20/100,1/3", "2,100,12,30/150,1/4", "3,300,14,40/200,2/5"},
            "levels.csv"));
        ASSERT_TRUE(reopen());
        // Gives the endless map a record from the start, so that savedBest() finds one.
        setBest(kEndless, 0);

        eng::PlatformCalls* calls = eng::PlatformCalls::getInstance();
        calls->registerStaticMethod(BuildSettings::kPlatformClass, "getNewHashMap", "()Ljava/util/HashMap;",
                                    [](const eng::PlatformArgs&) -> eng::PlatformValue
                                    { return eng::PlatformMap(); });
        // The lambda holds this fixture's pointer, so TearDown has to unregister the method before
        // the fixture goes away. Each call's arguments are kept whole: the event name at index 0,
        // its parameter map at index 1.
        calls->registerStaticMethod(BuildSettings::kPlatformClass, "flurryEvent",
                                    "(Ljava/lang/String;Ljava/util/HashMap;)V",
                                    [this](const eng::PlatformArgs& args)
                                    {
                                        events.push_back(args);
                                        return eng::PlatformValue();
                                    });
    }

    void TearDown() override
    {
        eng::PlatformCalls* calls = eng::PlatformCalls::getInstance();
        calls->unregisterStaticMethod(BuildSettings::kPlatformClass, "getNewHashMap",
                                      "()Ljava/util/HashMap;");
        calls->unregisterStaticMethod(BuildSettings::kPlatformClass, "flurryEvent",
                                      "(Ljava/lang/String;Ljava/util/HashMap;)V");
        // Members are destroyed after TearDown, so the file is closed while the host and its
        // writable directory still exist.
        db()->close();
    }

    static DBHandler* db() { return DBHandler::getInstance(); }
    /// Reloads every record from the file, as the next start would.
    bool reopen() { return db()->initWithFile(host.getWritablePath() + "race.db", ""); }
    // Writes a fresh record in which only the key and the best distance are set; the other fields
    // go in at their defaults. A failed ASSERT leaves only this helper, and the calling test
    // carries on.
    void setBest(const std::string& mapKey, int best)
    {
        MapInfo_DB map;
        map.key = mapKey;
        map.bestDistance = best;
        ASSERT_TRUE(db()->updateMap(map));
    }
    // at() throws for a map without a record, so setBest() must have run for that key first.
    int savedBest(const std::string& mapKey) { return db()->getMapInfoMap().at(mapKey).bestDistance; }
    void setUser(int coins, int gems, int exp, int gameSecond)
    {
        UserInfo_DB& user = db()->getUserInfo();
        user.coin = coins;
        user.gem = gems;
        user.exp = exp;
        user.gameSecond = gameSecond;
        ASSERT_TRUE(db()->updateUser(user));
    }
    // Changes the record in memory and then writes it out. Both are needed, because the tests
    // reload the file before they look at the energy.
    void setEnergy(int energy)
    {
        db()->queryEnergy().energy = energy;
        ASSERT_TRUE(db()->updateEnergy(db()->queryEnergy()));
    }
    // The defaults describe a race that earned nothing, so a test names only the values it is
    // about. A test on another map changes mapKey, mapType and paidEnergy afterwards, and has to
    // change them together.
    static RaceResultRecord race(float distance, int endCause = 1, int coins = 0, int exp = 0)
    {
        RaceResultRecord record;
        record.mapKey = kEndless;
        record.mapType = MAPTYPE::Endless;
        record.endCause = endCause;
        record.distance = distance;
        record.coins = coins;
        record.exp = exp;
        record.carKey = "newcar4";
        record.carIds = {1, 4};
        record.paidEnergy = kEndlessCost; // started from the menus
        return record;
    }
    /// The parameters of the last event sent, by name.
    Parameters sent(const std::string& name) const
    {
        // Searches from the newest event back, because a test may send one name twice: buy_car
        // goes out first for gems and then for coins, and each check must see its own. With no
        // match the test is marked as failed and an empty map comes back, on which a later at()
        // throws.
        for (auto event = events.rbegin(); event != events.rend(); ++event)
        {
            if (eng::platformValueOr<std::string>((*event)[0], "") == name)
            {
                return eng::platformValueOr<eng::PlatformMap>((*event)[1], {});
            }
        }
        ADD_FAILURE() << "no event " << name;
        return {};
    }

    // Declared first, so it is built before the other members and destroyed after them.
    eng::TestHost host;
    testsupport::ScopedSearchPaths searchPaths{{SB_TEST_RESOURCES}};
    testsupport::LogCapture log;
    std::vector<eng::PlatformArgs> events;
};

// ---- best distance, energy refund, earnings ----

TEST_F(RaceOutcomeTest, OnlyADistanceBeyondTheBestIsStoredRefundedAndReplayed)
{
    // A distance is rounded to whole metres and must then be greater than the stored best. With a
    // best of 100, 100.6 becomes 101 and wins, so energy goes from 5 to 5 + 3 = 8 and one replay
    // is saved; 100.4 becomes 100 and changes nothing.
    struct Case
    {
        int best;
        float distance;
        bool newBest;
        int storedBest;
    };
    const Case cases[] = {
        {100, 100.0f, false, 100}, // equal: nothing
        {100, 100.6f, true, 101},  // 0.6 m more: the rounded distance
        {100, 100.4f, false, 100}, // rounds to the best: no better
        {0, 12.2f, true, 12},      // no best yet: any distance counts
        {300, 120.0f, false, 300}, // short of it
        {0, 0.0f, false, 0},       // did not move
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "best " << c.best << ", distance " << c.distance);
        setBest(kEndless, c.best);
        setEnergy(5);
        FakeRace scene;
        RaceOutcome::gameOver(race(c.distance), scene);

        ASSERT_TRUE(reopen()) << "the rules are judged on what the file holds";
        EXPECT_EQ(savedBest(kEndless), c.storedBest);
        EXPECT_EQ(db()->queryEnergy().energy, c.newBest ? 5 + kEndlessCost : 5);
        EXPECT_EQ(scene.saves, c.newBest ? 1 : 0);
    }
}

TEST_F(RaceOutcomeTest, ANewBestGivesBackOnlyWhatTheRaceStartTook)
{
    struct Case
    {
        const char* what;
        const char* map;
        MAPTYPE type;
        int paid;
        int refund;
    };
    // The refund is limited both by what the start took and by what the map costs now. In the last
    // case 5 was paid but the map costs 2, so energy goes from 4 to 6, not 9; a quick start paid 0
    // and gets 0 back.
    const Case cases[] = {
        {"started from the menus", kEndless, MAPTYPE::Endless, kEndlessCost, kEndlessCost},
        {"a quick start, which takes nothing", kEndless, MAPTYPE::Endless, 0, 0},
        {"a quick start onto an event map", kEvent, MAPTYPE::Event, 0, 0},
        {"an event map from the menus", kEvent, MAPTYPE::Event, kEventCost, kEventCost},
        {"a map whose cost fell since the start", kEvent, MAPTYPE::Event, 5, kEventCost},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        setBest(c.map, 100);
        setEnergy(4);
        RaceResultRecord record = race(150.0f);
        record.mapKey = c.map;
        record.mapType = c.type;
        record.paidEnergy = c.paid;
        // Calls settle() directly, without a scene: the best distance and the refund are already
        // in the file before any result piece is made.
        const RaceSettlement settlement = RaceOutcome::settle(record);

        ASSERT_TRUE(reopen());
        EXPECT_TRUE(settlement.newBest);
        EXPECT_EQ(savedBest(c.map), 150) << "the best counts however the race was started";
        EXPECT_EQ(settlement.refundedEnergy, c.refund);
        EXPECT_EQ(db()->queryEnergy().energy, 4 + c.refund);
    }
}

TEST_F(RaceOutcomeTest, CoinsAndExperienceOfTheRaceLandInTheSave)
{
    setUser(200, 7, 40, 0);
    FakeRace scene;
    // Two races in a row show that earnings add up and do not overwrite each other: coins 200 + 37
    // + 3 = 240, experience 40 + 25 + 5 = 70. The earned total counts only the races' own coins,
    // 37 + 3 = 40.
    RaceOutcome::gameOver(race(50.0f, 0, 37, 25), scene);
    RaceOutcome::gameOver(race(10.0f, 1, 3, 5), scene);

    ASSERT_TRUE(reopen());
    EXPECT_EQ(db()->getUserRealCoins(), 240);
    EXPECT_EQ(db()->getUserRealEXP(), 70);
    EXPECT_EQ(db()->getUserRealGems(), 7) << "a race pays no gems";
    EXPECT_EQ(db()->queryFlurryInfo().totalEarnedCoin, 40);
}

TEST_F(RaceOutcomeTest, TheResultRecordTellsHowTheRaceEnded)
{
    struct Case
    {
        int endCause;
        float distance;
        int shownDistance;
    };
    // The shown distance is rounded to the nearest metre, with a half going up: 245.5 gives 246.
    // The end cause, -1 included, is passed on unchanged.
    const Case cases[] = {{1, 245.4f, 245}, {0, 245.5f, 246}, {-1, 900.0f, 900}};
    for (const Case& c : cases)
    {
        const EndlessResult result = RaceOutcome::settle(race(c.distance, c.endCause, 12, 8)).result;
        EXPECT_EQ(result.reason, c.endCause);
        EXPECT_EQ(result.distance, c.shownDistance);
        EXPECT_EQ(result.mapKey, kEndless);
        EXPECT_EQ(result.coins, 12);
        EXPECT_EQ(result.exp, 8);
        EXPECT_EQ(result.gems, 0);
    }
}

TEST_F(RaceOutcomeTest, ExperienceOverALevelBoundaryIsALevelUp)
{
    struct Case
    {
        int expBefore;
        int raceExp;
        bool levelUp;
        int newLevel;
    };
    // The level follows from the experience before and after the race, against thresholds of 0,
    // 100 and 300. 90 + 20 = 110 reaches level 2; 90 + 250 = 340 goes past level 2 straight to 3;
    // 300 is already the top level, so another 1000 is no level-up. newLevel holds the current
    // level even when nothing was gained.
    const Case cases[] = {{90, 20, true, 2}, {0, 99, false, 1}, {90, 250, true, 3}, {300, 1000, false, 3}};
    for (const Case& c : cases)
    {
        setUser(0, 0, c.expBefore, 0);
        const RaceSettlement settlement = RaceOutcome::settle(race(1.0f, 1, 0, c.raceExp));
        EXPECT_EQ(settlement.levelUp.levelUp, c.levelUp) << c.expBefore << " + " << c.raceExp;
        EXPECT_EQ(settlement.levelUp.newLevel, c.newLevel) << c.expBefore << " + " << c.raceExp;
        EXPECT_FALSE(settlement.levelUp.mapUnlocked);
        EXPECT_FALSE(settlement.levelUp.carUnlocked);
    }
}

TEST_F(RaceOutcomeTest, GameOverShowsTheDistanceResultAndReportsTheFinish)
{
    setUser(0, 0, 90, 0);
    setBest(kEndless, 100);
    FakeRace scene;
    // An endless record must produce the distance kind of piece; any other kind makes the cast
    // null and stops the test at the next check. The 20 experience on top of 90 crosses 100, which
    // gives the level-up checked below.
    auto* piece = dynamic_cast<EndlessResultNode*>(RaceOutcome::gameOver(race(245.4f, 1, 37, 20), scene));

    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->getParent(), scene.getRaceLayer());
    EXPECT_EQ(piece->getZOrder(), RaceOutcome::kResultZOrder);
    eng::Director* director = eng::Director::getInstance();
    const eng::Vec2 centre =
        director->getVisibleOrigin() +
        eng::Vec2(director->getVisibleSize().width, director->getVisibleSize().height) * 0.5f;
    EXPECT_EQ(piece->getPosition(), centre);
    EXPECT_EQ(piece->getResult().distance, 245);
    EXPECT_EQ(piece->getResult().reason, 1);
    EXPECT_TRUE(piece->getLevelUpInfo().levelUp);
    EXPECT_EQ(piece->getLevelUpInfo().newLevel, 2);
    EXPECT_EQ(piece->getGameOverState(), ResultNode::kNoGameOverState);
    EXPECT_EQ(piece->getCarIds(), (std::vector<int>{1, 4}));
    // FakeRace has two bases, so the cast picks the ResultRace part, whose address may differ from
    // that of the whole object.
    EXPECT_EQ(piece->getResultRace(), static_cast<ResultRace*>(&scene));

    // The event name ends in the map's key, so a race on another map would be reported under
    // another name.
    const Parameters finish = sent("finish_infinite_endless9");
    EXPECT_EQ(finish.at("coins_earned"), "30");    // 37 in buckets 30, 60, ...
    EXPECT_EQ(finish.at("meters_reached"), "200"); // 245 in buckets 100, 200, 400, 800, 1200 ...
    EXPECT_EQ(finish.at("carKey"), "newcar4");
    EXPECT_FALSE(log.saw("could not be read"));
    EXPECT_FALSE(log.saw("Assertion failed"));
}

// ---- analytics ----

TEST(RaceOutcomeAnalytics, BucketsDoubleUntilTheStepThenGrowByIt)
{
    testsupport::LogCapture log;
    struct Case
    {
        int value, first, step, bucket;
    };
    // A value is reported as the largest bucket not above it, or 0 below the first. For first 30
    // and step 600 the buckets run 30, 60, 120, 240, 480, 960, then 1560: doubling goes on while
    // the bucket is under the step, so 960 overshoots it before the adding starts. For 60 and
    // 36000, doubling ends at 61440, and three steps more make 169440, the last bucket under
    // 180000.
    const Case cases[] = {
        {45, 30, 600, 30},      {500, 30, 600, 480},
        {1000, 30, 600, 960},   {29, 30, 600, 0},
        {0, 1, 100, 0},         {1, 1, 100, 1},
        {100, 1, 100, 64},      {200, 1, 100, 128},
        {1234, 100, 400, 1200}, {180000, 60, 36000, 169440},
        {-5, 1, 100, 0},        {5, 0, 100, 0}, // a first bucket of 0 would never grow
        {5, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RaceOutcome::flurryNormalize(c.value, c.first, c.step), c.bucket)
            << c.value << ", " << c.first << ", " << c.step;
    }
    // Only the two cases with a zero first bucket or a zero step are logged; a negative value
    // gives 0 quietly.
    EXPECT_EQ(log.count("must be positive"), 2u);
}

TEST_F(RaceOutcomeTest, EveryEventCarriesTheCommonTotals)
{
    setUser(250, 25, 120, 130);
    FlurryInfo_DB& flurry = db()->queryFlurryInfo();
    flurry.totalStart = 7;
    ASSERT_TRUE(db()->updateFlurryInfo(flurry));

    RaceOutcome::setFlurryInfo("something_else", "a", "b", false);
    // Compares the whole map, so an extra parameter fails as surely as a missing one. The totals
    // are bucketed (7 starts report as 4, 25 gems as 20, 130 seconds as 120), but the level is
    // exact: 120 experience is level 2.
    EXPECT_EQ(sent("something_else"), (Parameters{{"games_started_total", "4"},
                                                  {"coins_bought_total", "0"},
                                                  {"gems_bought_total", "0"},
                                                  {"gems_current_total", "20"},
                                                  {"played_seconds_total", "120"},
                                                  {"current_level", "2"},
                                                  {"coins_current_total", "200"}}));
}

TEST_F(RaceOutcomeTest, TheEventNameChoosesItsParameters)
{
    setUser(250, 25, 120, 130);
    FlurryInfo_DB& flurry = db()->queryFlurryInfo();
    flurry.totalEarnedCoin = 120; // bucket 100
    flurry.totalEarnedGem = 45;   // bucket 40
    flurry.firstPlayTime = SaveTime::now();
    flurry.firstPlayTime.seconds -= 3 * 86400; // 3 days: bucket 2
    ASSERT_TRUE(db()->updateFlurryInfo(flurry));

    // The added entries must be present with these values and the absent ones must not appear;
    // parameters in neither list are not checked. The arguments a and b change meaning with the
    // name: for finish_infinite_map3, b is split at its comma into metres and car key, while for
    // finish_infinite_any it is the car alone.
    struct Case
    {
        std::string name, a, b;
        bool isGem;
        Parameters added;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"finish_infinite_map3",
         "30",
         "150,truck",
         false,
         {{"coins_earned", "30"}, {"meters_reached", "150"}, {"carKey", "truck"}},
         {"car_id"}},
        {"finish_infinite_any",
         "endless1",
         "newcar4",
         false,
         {{"infinite_map_id", "endless1"}, {"car_id", "newcar4"}},
         {"coins_earned", "meters_reached"}},
        {"start_challenge_any",
         "challenge2",
         "newcar1",
         false,
         {{"challenge_map_id", "challenge2"}, {"car_id", "newcar1"}},
         {}},
        {"fail_challenge_3",
         "challenge3",
         "newcar2",
         false,
         {{"challenge_map_id", "challenge3"}, {"car_id", "newcar2"}},
         {}},
        {"level_up_from_2",
         "",
         "",
         false,
         {{"coins_earned_total", "100"}, {"gems_earned_total", "40"}, {"played_days_since_first_play", "2"}},
         {"current_level"}},
        {"pvp2_event_any",
         "pvpMap2",
         "newcar3",
         false,
         {{"gems_earned_total", "40"}, {"event_map_id", "pvpMap2"}, {"car_id", "newcar3"}},
         {"coins_current_total"}},
        {"buy_car", "newcar5", "60", true, {{"car_id", "newcar5"}, {"gems_cost", "60"}}, {"coin_cost"}},
        {"buy_car", "newcar5", "3000", false, {{"car_id", "newcar5"}, {"coin_cost", "3000"}}, {"gems_cost"}},
        {"upgrade_car", "3", "newcar4", false, {{"component_id", "3"}, {"car_id", "newcar4"}}, {}},
        {"Brimtower_draw",
         "drawcar_3_19",
         "",
         false,
         {{"BonusCarID", "drawcar_3_19"}, {"gems_earned_total", "40"}},
         {}},
        {"Collect_coin", "120", "", false, {{"CollectValue", "120"}}, {}},
        {"facebook_invite", "40", "12", false, {{"total_friends", "40"}, {"select_friends", "12"}}, {}},
        {"facebookEnergy_Receive", "2", "", false, {{"receiveEnergy_count", "2"}}, {"total_friends"}},
        {"facebookEnergy_Request", "5", "", false, {{"requestEnergy_count", "5"}}, {"total_friends"}},
        {"resetUserInfo_removeDB",
         "",
         "",
         false,
         {{"coins_earned_total", "100"}, {"gems_earned_total", "40"}},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RaceOutcome::setFlurryInfo(c.name, c.a, c.b, c.isGem);
        const Parameters parameters = sent(c.name);
        for (const auto& [key, value] : c.added)
        {
            // Checked first because at() would throw on a missing key.
            ASSERT_TRUE(parameters.count(key)) << key;
            EXPECT_EQ(parameters.at(key), value) << key;
        }
        for (const std::string& key : c.absent)
        {
            EXPECT_FALSE(parameters.count(key)) << key;
        }
        // The number of starts was never set, so it is 0; its presence shows that it goes with
        // each of these names.
        EXPECT_EQ(parameters.at("games_started_total"), "0");
    }
}

TEST_F(RaceOutcomeTest, PlayedDaysCountWholeDaysWithTheMicroseconds)
{
    // The clock is held still so that cases a fraction of a second from a day's edge come out the
    // same on every run.
    eng::Clock::setFixed(eng::TestHost::kStartSeconds, 500000);
    struct Case
    {
        int32_t secondsBack;
        int32_t firstMicroseconds;
        int days;
    };
    // Days are the elapsed time divided by 86400 seconds, rounded down with the microseconds
    // counted. A first play at 600000 us, one day back from 500000 us, is 86399.9 seconds ago and
    // gives 0; at 400000 us it is 86400.1 seconds and gives 1.
    const Case cases[] = {
        {86400, 500000, 1}, {86400, 600000, 0}, // a tenth of a second short of a day
        {86400, 400000, 1}, {3 * 86400 - 1, 500000, 2}, {10 * 86400, 0, 10}, {0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The record is changed only in memory, without updateFlurryInfo(), and getPlayedDays()
        // sees the change.
        FlurryInfo_DB& flurry = db()->queryFlurryInfo();
        flurry.firstPlayTime =
            SaveTime{static_cast<int32_t>(eng::TestHost::kStartSeconds) - c.secondsBack, c.firstMicroseconds};
        EXPECT_EQ(RaceOutcome::getPlayedDays(), c.days)
            << c.secondsBack << " s, " << c.firstMicroseconds << " us";
    }
}

TEST(RaceOutcomeAnalytics, ItostrWritesDecimalTextCutToTheBuffer)
{
    // Filled with letters so that a missing terminator would show: "-42" would then read on into
    // the x's.
    char buffer[8] = "xxxxxxx";
    RaceOutcome::itostr(-42, sizeof buffer, buffer);
    EXPECT_STREQ(buffer, "-42");
    // A size of 4 leaves room for three characters and the terminator, so the leading digits 123
    // are kept and the rest dropped.
    RaceOutcome::itostr(123456789, 4, buffer);
    EXPECT_STREQ(buffer, "123");
    RaceOutcome::itostr(7, 0, buffer);
    EXPECT_STREQ(buffer, "123") << "a buffer of no bytes is left alone";
}

} // namespace
