#include "net/NetEvent.h"

#include "base/Log.h"
#include "data/Cache.h"
#include "data/EventRewardLoader.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/Saturate.h"
#include "save/DBHandler.h"

#include <algorithm>

void NetEvent::getEventInfoRequest(const std::string& eventName, const std::string& name)
{
    send(eventName,
         "eventName=" + GameUtil::urlEncode(eventName) +
             "&name=" + GameUtil::urlEncode(GameUtil::rc4Hex(GameUtil::payloadKey(), name)),
         "");
}

void NetEvent::postScoreRequest(const std::string& eventName, const std::string& tag, const std::string& data)
{
    send(eventName,
         "eventName=" + GameUtil::urlEncode(eventName) +
             "&data=" + GameUtil::urlEncode(GameUtil::rc4Hex(GameUtil::payloadKey(), data)),
         tag);
}

void NetEvent::send(const std::string& eventName, const std::string& body, const std::string& tag)
{
    m_requests.post("events", body, tag, kMaxAnswerBytes,
                    [this, eventName](const eng::HttpResponse& response)
                    { onRequestSuccess(eventName, response); });
}

void NetEvent::onRequestSuccess(const std::string& eventName, const eng::HttpResponse& response)
{
    if (!response.isComplete() || response.status != 200)
    {
        eng::log("event %s: no answer (status %ld%s%s)", eventName.c_str(), response.status,
                 response.error.empty() ? "" : ", ", response.error.c_str());
        return;
    }
    if (response.body.empty() || !GameUtil::isHexText(response.body))
    {
        eng::log("event %s: the answer is not enciphered text", eventName.c_str());
        return;
    }
    const TopEventDB top = GameUtil::getTopEventDB(GameUtil::decodeAnswer(response.body));
    if (!storeAnswer(eventName, top))
    {
        eng::log("event %s: the answer is for \"%.32s\"; dropped", eventName.c_str(), top.eventKey.c_str());
    }
}

bool NetEvent::storeAnswer(const std::string& eventName, const TopEventDB& top)
{
    Event_DB event;
    if (!storeRecord(eventName, top, event))
    {
        return false;
    }
    if (event.countdownNet <= 0 && top.finished && !(event.flag & Event_DB::kSettled))
    {
        settle(event, event.bestScore > 0);
    }
    if (m_pListener)
    {
        m_pListener->onEventResult();
    }
    return true;
}

bool NetEvent::storeRecord(const std::string& eventName, const TopEventDB& top, Event_DB& event)
{
    // Also refuses an answer that is no JSON object (it reads with an empty key): a broken
    // answer must not overwrite the saved state of an event.
    if (top.eventKey != eventName)
    {
        return false;
    }
    DBHandler* db = DBHandler::getInstance();
    event = db->getEventInfo(top.eventKey);
    // A new period of the timed event starts a new record: its results and its settlement
    // belong to the period they were made in, so the next reward can be paid again.
    // An answer without a period names none: it ends nothing.
    if (top.eventKey == kTimedEventKey && !event.period.empty() && !top.eventPeriod.empty() &&
        event.period != top.eventPeriod)
    {
        eng::log("event %s: new period \"%s\"", top.eventKey.c_str(), top.eventPeriod.c_str());
        event.bestScore = 0;
        event.flag &= ~Event_DB::kSettled;
        event.self = GameUtil::getUserEventStr({}, 0);
    }
    event.key = top.eventKey;
    event.name = top.eventName;
    event.period = top.eventPeriod;
    event.rank = top.rank;
    event.countdownNet = top.eventCountDown;
    event.timeLocal = GameUtil::getNowSec();
    event.top = top.records;
    event.flag = (event.flag | Event_DB::kSynced) & ~Event_DB::kRefreshWanted;
    db->updateEventDB(event);
    return true;
}

void NetEvent::settle(Event_DB& event, bool pay)
{
    DBHandler* db = DBHandler::getInstance();
    const RankReward reward =
        pay ? EventRewardLoader::getInstance()->getRankReward(event.rank) : RankReward();
    std::vector<CarInfo_DB> cars;
    for (const std::string& carKey : reward.carKeys)
    {
        if (!GameDataLoader::getInstance()->hasCar(carKey))
        {
            eng::log("event %s: reward car \"%s\" is not in the catalogue", event.key.c_str(),
                     carKey.c_str());
            continue;
        }
        cars.push_back(DBHandler::newCarAtMinimum(carKey));
        cars.back().id = -1;
    }
    const UserInfo_DB userBefore = db->getUserInfo();
    Event_DB settled = event;
    settled.flag |= Event_DB::kSettled;
    // The settled mark and the payment reach the file together: paid once, whatever happens.
    const bool saved = db->writeTogether(
        [&]
        {
            if (!db->updateEventDB(settled))
            {
                return false;
            }
            UserInfo_DB user = db->getUserInfo();
            user.coin = saturate(int64_t{user.coin} + reward.coin);
            user.gem = saturate(int64_t{user.gem} + reward.gem);
            if (!db->updateUser(user))
            {
                return false;
            }
            return std::all_of(cars.begin(), cars.end(), [&](CarInfo_DB& car) { return db->updateCar(car); });
        });
    if (!saved)
    {
        db->getUserInfo() = userBefore;
        eng::log("event %s: the settlement could not be saved; it is tried again", event.key.c_str());
        return;
    }
    event = settled;
    eng::log("event %s settled at rank %d: %d coins, %d gems, %zu cars", event.key.c_str(), event.rank,
             reward.coin, reward.gem, cars.size());
    for (const CarInfo_DB& car : cars)
    {
        Cache::getInstance()->addOwnedCarBooths(car.id);
    }
}

NetEvent::Request NetEvent::decideRequest(const Event_DB& event, int nowSec)
{
    return decideRequest(event, nowSec, kPostInFlightSeconds);
}

NetEvent::Request NetEvent::decideRequest(const Event_DB& event, int nowSec, int postInFlightSeconds)
{
    const int64_t elapsed = int64_t{nowSec} - event.timeLocal;
    // Running by the time left now, not when stored: an event that ran out since is asked
    // about (and settled) at once, not half an hour later.
    const bool running = remainingSeconds(event, nowSec) > 0;
    if (!(event.flag & Event_DB::kSynced) && running)
    {
        if (elapsed < postInFlightSeconds)
        {
            return Request::WaitForPost;
        }
        if (elapsed > postInFlightSeconds)
        {
            return Request::Post;
        }
    }
    // An ended, settled event is asked again after a while too: the next period has begun.
    if ((event.flag & Event_DB::kRefreshWanted) || elapsed > kRefreshSeconds ||
        (!(event.flag & Event_DB::kSettled) && !running))
    {
        return Request::Fetch;
    }
    return Request::UseStored;
}

bool NetEvent::openFor(EventResultListener* listener, const std::string& eventKey)
{
    DBHandler* db = DBHandler::getInstance();
    const Event_DB event = db->getEventInfo(eventKey);
    switch (decideRequest(event, GameUtil::getNowSec()))
    {
    case Request::WaitForPost:
        break;
    case Request::Post:
        postScoreRequest(eventKey, db->getUserName(), event.self);
        break;
    case Request::Fetch:
        getEventInfoRequest(eventKey, db->getUserName());
        break;
    case Request::UseStored:
        if (listener)
        {
            listener->onEventResult();
        }
        return false;
    }
    m_pListener = listener;
    return true;
}

bool NetEvent::recordRaceResult(const std::string& eventKey, const UserEventInfo& result)
{
    // A run that got nowhere is no result: it would only enter a 0-point row in the ranking.
    if (result.mapKey.empty() || result.bestScore <= 0)
    {
        return false;
    }
    DBHandler* db = DBHandler::getInstance();
    Event_DB event = db->getEventInfo(eventKey);
    const int nowSec = GameUtil::getNowSec();
    // The stored period has run out: the run belongs to no period the player knows of, and
    // posted it would count for whatever runs on the server now. Ask for the state instead,
    // which settles the ended period and, later, brings the next one.
    if (!event.period.empty() && remainingSeconds(event, nowSec) == 0)
    {
        eng::log("event %s: the period \"%s\" has ended; the run on %s is not entered", eventKey.c_str(),
                 event.period.c_str(), result.mapKey.c_str());
        getEventInfoRequest(eventKey, db->getUserName());
        return false;
    }
    std::map<std::string, UserEventInfo> entries = GameUtil::getUserEventInfo(event.self);
    const auto found = entries.find(result.mapKey);
    if (found != entries.end() && found->second.bestScore >= result.bestScore)
    {
        return false;
    }
    entries[result.mapKey] = result;
    std::vector<UserEventInfo> list;
    int64_t total = 0;
    for (const auto& [mapKey, entry] : entries)
    {
        list.push_back(entry);
        total += std::max(entry.bestScore, 0);
    }
    // The record's clock restarts now (a post is on the way); the event still ends when it did.
    event.countdownNet = remainingSeconds(event, nowSec);
    event.timeLocal = nowSec;
    event.bestScore = saturate(total);
    event.self = GameUtil::getUserEventStr(list, event.bestScore);
    event.flag &= ~Event_DB::kSynced;
    db->updateEventDB(event);
    postScoreRequest(eventKey, db->getUserName(), event.self);
    return true;
}

int NetEvent::remainingSeconds(const Event_DB& event, int nowSec)
{
    return saturate(std::max<int64_t>(0, int64_t{event.timeLocal} + event.countdownNet - nowSec));
}
