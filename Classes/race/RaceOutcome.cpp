/*
 * Turns the record of a finished race into save changes, a result piece on the race layer and an
 * analytics report. `gameOver` drives it: `settle` banks the earnings and decides on a new best,
 * and its answer determines whether the scene saves the replay and what the piece shows.
 * Head-to-head races also settle the scene's stake, and event races enter the event record. The
 * class keeps no race state of its own, only the static observer; the rest passes through the
 * record, the settlement and the save singleton. The analytics half reduces raw numbers to coarse
 * buckets, then picks extra parameters from a table searched by event name.
 */
#include "race/RaceOutcome.h"

#include "app/AudioHelper.h"
#include "app/PlatFormUtil.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "net/EventInfo.h"
#include "net/NetEvent.h"
#include "node/Node.h"
#include "save/DBHandler.h"
#include "save/PlayerInfoMan.h"
#include "save/TimeEconomy.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace
{

using Parameters = std::map<std::string, std::string>;

int levelOfExperience(int exp)
{
    return RoleUpgradeInfoLoader::getInstance()->getRoleLevelByTotalEXP(exp);
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

/// Adds a parameter unless the key is already there.
void put(Parameters& parameters, const char* key, const std::string& value)
{
    // `emplace` leaves an existing key alone, so of two writers the earlier one wins. The common
    // totals go in before a rule runs, and a rule therefore cannot overwrite them.
    parameters.emplace(key, value);
}

void putBucket(Parameters& parameters, const char* key, int value, int first, int step)
{
    put(parameters, key, std::to_string(RaceOutcome::flurryNormalize(value, first, step)));
}

void putGemsEarned(Parameters& parameters)
{
    // With 10 and 80 the buckets run 10, 20, 40, 80, 160, 240 and on by 80; a total of 200 is sent
    // as 160.
    putBucket(parameters, "gems_earned_total", DBHandler::getInstance()->queryFlurryInfo().totalEarnedGem, 10,
              80);
}

void putCoinsEarned(Parameters& parameters)
{
    putBucket(parameters, "coins_earned_total", DBHandler::getInstance()->queryFlurryInfo().totalEarnedCoin,
              50, 10000);
}

/// One rule of the event table: the name parts that select it and the parameters it adds.
struct EventRule
{
    // One matching part is enough, and it may stand anywhere in the name. The match is
    // case-sensitive.
    std::vector<const char*> nameParts;
    // What `a` and `b` mean is up to the rule: for one event they are a map and a car, for another
    // a car and its price. Callers must pass them in the order the rule for their event name reads
    // them.
    std::function<void(Parameters&, const std::string& a, const std::string& b, bool isGem)> add;
};

/// Tried in order; the first rule whose part the name contains adds its parameters.
const std::vector<EventRule>& eventRules()
{
    // Order matters where one part contains another: "finish_infinite_any" also contains
    // "finish_infinite_", so it has to stand first or its events would be read as coins and
    // metres. The table is built on the first call and shared afterwards.
    static const std::vector<EventRule> rules = {
        {{"pass_challenge_", "start_challenge_", "fail_challenge_"},
         [](Parameters& p, const std::string& a, const std::string& b, bool)
         {
             put(p, "challenge_map_id", a);
             put(p, "car_id", b);
         }},
        {{"finish_infinite_any"},
         [](Parameters& p, const std::string& a, const std::string& b, bool)
         {
             put(p, "infinite_map_id", a);
             put(p, "car_id", b);
         }},
        {{"finish_infinite_"},
         [](Parameters& p, const std::string& a, const std::string& b, bool)
         {
             put(p, "coins_earned", a);
             // `reportFinish` packs two values into `b`: "800,carX" gives 800 metres and the key
             // carX. Only the first comma splits. Without a comma the whole text counts as metres
             // and the car key is sent empty.
             const size_t comma = b.find(',');
             put(p, "meters_reached", b.substr(0, comma));
             put(p, "carKey", comma == std::string::npos ? std::string() : b.substr(comma + 1));
         }},
        {{"level_up_from_"},
         [](Parameters& p, const std::string&, const std::string&, bool)
         {
             putCoinsEarned(p);
             putGemsEarned(p);
             putBucket(p, "played_days_since_first_play", RaceOutcome::getPlayedDays(), 1, 10);
         }},
        {{"_event_any"},
         [](Parameters& p, const std::string& a, const std::string& b, bool)
         {
             putGemsEarned(p);
             put(p, "event_map_id", a);
             put(p, "car_id", b);
         }},
        {{"buy_car"},
         [](Parameters& p, const std::string& a, const std::string& b, bool isGem)
         {
             put(p, "car_id", a);
             put(p, isGem ? "gems_cost" : "coin_cost", b);
         }},
        {{"upgrade_car"},
         [](Parameters& p, const std::string& a, const std::string& b, bool)
         {
             put(p, "component_id", a);
             put(p, "car_id", b);
         }},
        {{"Brimtower"},
         [](Parameters& p, const std::string& a, const std::string&, bool)
         {
             put(p, "BonusCarID", a);
             putGemsEarned(p);
         }},
        {{"Collect"},
         [](Parameters& p, const std::string& a, const std::string&, bool) { put(p, "CollectValue", a); }},
        {{"facebook_"},
         [](Parameters& p, const std::string& a, const std::string& b, bool)
         {
             put(p, "total_friends", a);
             put(p, "select_friends", b);
         }},
        {{"facebookEnergy_Receive"},
         [](Parameters& p, const std::string& a, const std::string&, bool)
         { put(p, "receiveEnergy_count", a); }},
        {{"facebookEnergy_Request"},
         [](Parameters& p, const std::string& a, const std::string&, bool)
         { put(p, "requestEnergy_count", a); }},
        {{"resetUserInfo_removeDB"},
         [](Parameters& p, const std::string&, const std::string&, bool)
         {
             putCoinsEarned(p);
             putGemsEarned(p);
         }},
    };
    return rules;
}

} // namespace

// ---- the end of a race ----

RaceOutcome::ResultObserver RaceOutcome::s_resultObserver;

// Replaces the previous observer; an empty function switches the reports off.
void RaceOutcome::setResultObserver(ResultObserver observer) { s_resultObserver = std::move(observer); }

std::string RaceOutcome::resultJson(const RaceResultRecord& race)
{
    Json::Value line(Json::objectValue);
    line["map"] = race.mapKey;
    line["reason"] = race.endCause;
    line["distance"] = roundDistance(race.distance);
    line["coins"] = race.coins;
    line["exp"] = race.exp;
    // Hundredths of a second: a float's stray digits are noise.
    line["raceTime"] = std::round(static_cast<double>(race.raceTime) * 100.0) / 100.0;
    line["finished"] = race.finished;
    Json::StreamWriterBuilder builder;
    // An empty indentation keeps the writer from breaking the object over several lines.
    builder["indentation"] = "";
    // Ten significant digits are enough for hundredths of a second. JsonCpp's default of 17 would
    // bring back the binary tail that the rounding above removed.
    builder["precision"] = 10;
    return Json::writeString(builder, line);
}

ResultNode* RaceOutcome::gameOver(const RaceResultRecord& race, RaceOutcomeRace& scene)
{
    // Calling an empty `std::function` throws, hence the test.
    if (s_resultObserver)
        s_resultObserver(race);
    AudioHelper* audio = AudioHelper::getInstance();
    audio->stopBackgroundMusic();
    audio->playBackgroundMusic(SoundPaths::kMainInterfaceMusic);

    // Has to come before the replay decision and the distance piece, since both read the
    // settlement.
    const RaceSettlement settlement = settle(race);
    // A head-to-head run can be worth keeping without a new best distance. `race.ownRun` comes
    // with the record, so the settlement just made does not affect this comparison.
    if (settlement.newBest || keepsHeadToHeadRun(race))
    {
        scene.save();
    }
    recordEventRace(race);

    ResultNode* piece = nullptr;
    if (race.mapType == MAPTYPE::Pvp)
    {
        // The stake is settled while the arguments are evaluated, so the flag read below is the
        // one `settleRace` left behind.
        PVPEventResult result = makePVPResult(race, settleHeadToHead(race, scene));
        const PVPMatch::Stake* stake = scene.getHeadToHeadStake();
        // A race without a stake, or with one that charged nothing, is shown as practice.
        result.practice = !stake || !stake->charged;
        piece = PVPEventResultNode::node(result);
    }
    else if (EndlessResultNode* endless = EndlessResultNode::node(settlement.result))
    {
        endless->setLevelUpInfo(settlement.levelUp);
        piece = endless;
    }
    // A piece that could not be made skips only the display; the report and the coin total below
    // still follow.
    if (piece)
    {
        piece->setGameOverState(ResultNode::kNoGameOverState, race.mapKey, race.carIds);
        piece->setResultRace(scene.getResultRace());
        ResultNode::placeAtVisibleCentre(piece);
        if (eng::Node* layer = scene.getRaceLayer())
        {
            layer->addChild(piece, kResultZOrder);
        }
    }

    // Uses the settled, rounded distance, so the report starts from the same figure as the result
    // piece.
    reportFinish(race.mapKey, race.coins, settlement.result.distance, race.carKey);
    addEarnedCoins(race.coins);
    return piece;
}

int RaceOutcome::settleHeadToHead(const RaceResultRecord& race, RaceOutcomeRace& scene)
{
    PVPMatch::Stake* stake = scene.getHeadToHeadStake();
    if (!stake)
    {
        return 0;
    }
    // Compares the road distance, not the car's own: in a relay the later cars start farther on,
    // and their own distance would understate how far the run got.
    const bool won = race.ghost.beatenBy(race.finished, race.raceTime, race.roadDistance);
    return PVPMatch::settleRace(*stake, won);
}

bool RaceOutcome::keepsHeadToHeadRun(const RaceResultRecord& race)
{
    // The own run is compared only if there is one; a first head-to-head race is kept whatever its
    // result.
    return race.mapType == MAPTYPE::Pvp &&
           (!race.ownRun.raced || race.ownRun.beatenBy(race.finished, race.raceTime, race.roadDistance));
}

PVPEventResult RaceOutcome::makePVPResult(const RaceResultRecord& race, int points)
{
    PVPEventResult result;
    result.mapKey = race.mapKey;
    result.coins = race.coins;
    result.exp = race.exp;
    result.gems = 0;
    result.score = points;
    result.time = race.raceTime;
    return result;
}

RaceSettlement RaceOutcome::settle(const RaceResultRecord& race)
{
    DBHandler* save = DBHandler::getInstance();
    RaceSettlement settlement;
    const MapInfo map = MapInfoLoader::getInstance()->getMapInfoByKey(race.mapKey);

    // Must be read before the earnings are saved. Afterwards the old and new levels would be equal
    // and no level-up would show.
    settlement.oldLevel = levelOfExperience(save->getUserRealEXP());
    PlayerInfoMan earnings;
    earnings.coins = race.coins;
    earnings.exp = race.exp;
    earnings.SavePlayerInfo();

    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kGameWin);

    const auto& maps = save->getMapInfoMap();
    const auto saved = maps.find(race.mapKey);
    MapInfo_DB record;
    if (saved != maps.end())
    {
        record = saved->second;
    }
    else
    {
        // A raced map is unlocked and has its record; without one the best still counts.
        eng::log("RaceOutcome: map %s has no saved record", race.mapKey.c_str());
        record.key = race.mapKey;
    }
    // The best is stored rounded: a run that rounds to it is no better, and must not refund
    // the energy or replace the saved run again.
    if (roundDistance(race.distance) > record.bestDistance)
    {
        record.bestDistance = roundDistance(race.distance);
        // `record` is a local copy, so the raised best reaches the save only through this call.
        save->updateMap(record);
        settlement.newBest = true;
        settlement.refundedEnergy = TimeEconomy::refundRaceEnergy(race.paidEnergy, map.energyCost);
    }

    settlement.result = makeResult(race);
    // Read again after the earnings went in; a rise of several levels at once is reported as one
    // level-up to the final level.
    const int newLevel = levelOfExperience(save->getUserRealEXP());
    settlement.levelUp.levelUp = newLevel > settlement.oldLevel;
    settlement.levelUp.newLevel = newLevel;
    return settlement;
}

EndlessResult RaceOutcome::makeResult(const RaceResultRecord& race)
{
    EndlessResult result;
    result.reason = race.endCause;
    result.mapKey = race.mapKey;
    result.coins = race.coins;
    result.gems = 0;
    result.exp = race.exp;
    result.distance = roundDistance(race.distance);
    result.reserved = 0;
    return result;
}

int RaceOutcome::roundDistance(float metres)
{
    // 1200.4 becomes 1200 and 1200.5 becomes 1201. With a saved best of 1200 only the second is a
    // new best. Saved best, result piece, event entry and JSON line share this rounding, so their
    // figures agree.
    return static_cast<int>(metres + 0.5f);
}

bool RaceOutcome::recordEventRace(const RaceResultRecord& race)
{
    if (race.mapType != MAPTYPE::Event)
    {
        return false;
    }
    UserEventInfo entry;
    entry.mapKey = race.mapKey;
    entry.bestScore = roundDistance(race.distance);
    entry.playTime = race.raceTime;
    // The keys of the cars raced, in leg order, each once; the last car driven when the
    // save knows none of them.
    const auto& cars = DBHandler::getInstance()->getCarMap();
    // Ids the save does not know are skipped. Duplicates are judged by car key, so two ids with
    // the same key yield one entry.
    for (const int id : race.carIds)
    {
        const auto car = cars.find(id);
        if (car != cars.end() &&
            std::find(entry.carKeys.begin(), entry.carKeys.end(), car->second.carKey) == entry.carKeys.end())
        {
            entry.carKeys.push_back(car->second.carKey);
        }
    }
    if (entry.carKeys.empty() && !race.carKey.empty())
    {
        entry.carKeys.push_back(race.carKey);
    }
    return NetEvent::getInstance()->recordRaceResult(kTimedEventKey, entry);
}

void RaceOutcome::reportFinish(const std::string& mapKey, int coins, int distance, const std::string& carKey)
{
    // Both numbers are sent as buckets: 1000 coins go out as 960 and 950 metres as 800. The comma
    // joins distance and car key because an event carries only two values; the "finish_infinite_"
    // rule takes them apart again.
    setFlurryInfo("finish_infinite_" + mapKey, std::to_string(flurryNormalize(coins, 30, 600)),
                  std::to_string(flurryNormalize(distance, 100, 400)) + "," + carKey, false);
}

void RaceOutcome::addEarnedCoins(int coins)
{
    DBHandler* save = DBHandler::getInstance();
    // A reference into the save's own totals: the addition changes them in place, and the update
    // call then hands them over for storing.
    FlurryInfo_DB& flurry = save->queryFlurryInfo();
    flurry.totalEarnedCoin += coins;
    save->updateFlurryInfo(flurry);
}

// ---- analytics ----

void RaceOutcome::setFlurryInfo(const std::string& name, const std::string& a, const std::string& b,
                                bool isGem)
{
    PlatFormUtil::flurryLogEvent(name, flurryParameters(name, a, b, isGem));
}

std::map<std::string, std::string>
RaceOutcome::flurryParameters(const std::string& name, const std::string& a, const std::string& b, bool isGem)
{
    DBHandler* save = DBHandler::getInstance();
    const FlurryInfo_DB& flurry = save->queryFlurryInfo();
    const UserInfo_DB& user = save->getUserInfo();

    Parameters parameters;
    putBucket(parameters, "games_started_total", flurry.totalStart, 1, 100);
    putBucket(parameters, "coins_bought_total", flurry.totalBoughtCoin, 100, 10000);
    putBucket(parameters, "gems_bought_total", flurry.totalBoughtGem, 10, 1000);
    putBucket(parameters, "gems_current_total", user.gem, 10, 1000);
    putBucket(parameters, "played_seconds_total", user.gameSecond, 60, 36000);
    // Level-up events go without the current level, and "_event_any" events without the current
    // coins.
    if (!contains(name, "level_up_from_"))
    {
        put(parameters, "current_level", std::to_string(levelOfExperience(user.exp)));
    }
    if (!contains(name, "_event_any"))
    {
        putBucket(parameters, "coins_current_total", user.coin, 100, 10000);
    }

    for (const EventRule& rule : eventRules())
    {
        for (const char* part : rule.nameParts)
        {
            if (contains(name, part))
            {
                rule.add(parameters, a, b, isGem);
                // Stops at the first matching rule, so an event never gets the parameters of two
                // rules. A name that matches none is sent with the common ones alone.
                return parameters;
            }
        }
    }
    return parameters;
}

int RaceOutcome::flurryNormalize(int value, int first, int step)
{
    // A `first` of 0 would never grow by doubling, leaving the loop below without an end, and a
    // `step` of 0 would divide by zero.
    if (first <= 0 || step <= 0)
    {
        eng::log("flurryNormalize: first %d and step %d must be positive", first, step);
        return 0;
    }
    // Doubling while the bucket is at most `step`, then steps of `step` (in closed form, so
    // large values take no long walk).
    double bucket = first;
    // Stays 0 when the value is below the first bucket, which also covers negative values.
    double reached = 0.0;
    // With 30 and 600 the buckets double through 30, 60, 120, 240 and 480 to 960, the first above
    // the step. A value of 700 ends here with 480, as 960 is not reached.
    while (value >= bucket && bucket <= step)
    {
        reached = bucket;
        bucket += bucket;
    }
    if (value >= bucket)
    {
        // Continuing with 30 and 600: 1600 lies 640 above 960, which holds one whole step, so the
        // result is 1560. Working in double keeps a bucket beyond the int range from overflowing;
        // the result never exceeds `value`, so the cast back fits.
        reached = bucket + std::floor((value - bucket) / step) * step;
    }
    return static_cast<int>(reached);
}

void RaceOutcome::itostr(int value, std::size_t size, char* buffer)
{
    if (size == 0 || !buffer)
    {
        return;
    }
    // `snprintf` counts the terminator in `size`: 12345 into 4 bytes leaves "123".
    std::snprintf(buffer, size, "%d", value);
}

int RaceOutcome::getPlayedDays()
{
    const SaveTime first = DBHandler::getInstance()->queryFlurryInfo().firstPlayTime;
    const SaveTime now = SaveTime::now();
    // The seconds are widened to 64 bits before multiplying, as a few thousand seconds in
    // microseconds already exceed 32 bits. The microsecond parts may differ by a negative amount,
    // which borrows from the seconds: from 100.9 s to 86500.1 s is 86399.2 s, still day 0.
    const int64_t micros =
        (int64_t{now.seconds} - first.seconds) * 1000000 + (now.microseconds - first.microseconds);
    return static_cast<int>(micros / 1000000 / 86400);
}
