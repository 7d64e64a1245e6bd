/*
 * Decides what the head-to-head window does and carries it out on the saved records and the replay
 * and event services. The match button leads from pressMatchButton to a download, after which
 * takeMatch takes the coin fee; a race then goes through chargeRaceStart and settleRace, which
 * move points in the stored event's bestScore. Each change of the points clears kSynced, and open
 * later uses that record to choose between uploading, fetching and drawing what is stored. The
 * class keeps no state of its own: the caller holds the Stake between start and result.
 */
#include "net/PVPMatch.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "data/Saturate.h"
#include "net/DownloadReplay.h"
#include "net/EventInfo.h"
#include "net/NetEvent.h"
#include "net/PVPEventMatchInfo.h"
#include "net/UploadReplay.h"
#include "platform/FileUtils.h"
#include "replay/TurveloRepObj.h"
#include "save/DBHandler.h"

#include <algorithm>
#include <vector>

bool PVPMatch::isHeadToHeadMap(const std::string& mapKey)
{
    const std::vector<MapInfo>& maps = MapInfoLoader::getInstance()->getMapsByType(MAPTYPE::Pvp);
    return !mapKey.empty() &&
           std::any_of(maps.begin(), maps.end(), [&](const MapInfo& map) { return map.mapKey == mapKey; });
}

PVPMatch::MatchButton PVPMatch::decideMatchButton()
{
    DBHandler* db = DBHandler::getInstance();
    MatchButton button;
    // Locked maps come before the energy and coin checks, so a player short of both is still
    // offered the first locked map.
    for (const char* key : kMaps)
    {
        if (!db->isMapUnlocked(key))
        {
            button.step = MatchStep::OfferLockedMap;
            button.mapKey = key;
            return button;
        }
    }
    // The limit itself is not enough: energy 2 opens the energy window, energy 3 goes on to the
    // coin check.
    if (db->queryEnergy().energy <= kMatchEnergyAbove)
    {
        button.step = MatchStep::OpenEnergyWindow;
        return button;
    }
    if (db->getUserRealCoins() < kMatchFee)
    {
        button.step = MatchStep::OpenNotEnoughCoins;
        button.need = kMatchFee;
        button.have = db->getUserRealCoins();
        return button;
    }
    button.step = MatchStep::AskForMatch;
    return button;
}

PVPMatch::MatchButton PVPMatch::pressMatchButton(DownloadReplayListener* window)
{
    const MatchButton button = decideMatchButton();
    if (button.step == MatchStep::AskForMatch)
    {
        DownloadReplay* downloads = DownloadReplay::getInstance();
        // The listener is set before the request goes out, so the answer finds the window.
        downloads->setListener(window);
        downloads->matchRequest(kPVPEventKey, DBHandler::getInstance()->getUserName());
    }
    return button;
}

PVPMatch::MatchTaken PVPMatch::takeMatch(const std::string& mapKey)
{
    TURVELO::CTurveloRepObj run;
    // The map check runs first and stops the expression, so a key outside the catalogue is never
    // made into a file path.
    if (!isHeadToHeadMap(mapKey) ||
        !run.read(eng::FileUtils::getInstance()->getWritablePath() + opponentRunFileName(mapKey)))
    {
        eng::log("matched repFile read error!");
        return MatchTaken::NotARun;
    }
    DBHandler* db = DBHandler::getInstance();
    // pressMatchButton checked the coins before the download; they are checked again here because
    // they may have been spent while it ran.
    if (db->getUserRealCoins() < kMatchFee)
    {
        eng::log("match on %s: %d coins, the fee is %d", mapKey.c_str(), db->getUserRealCoins(), kMatchFee);
        return MatchTaken::CoinsShort;
    }
    db->writeTogether(
        [db]
        {
            // The user is read inside the callback, so the fee comes off the coins as they stand
            // at the write.
            UserInfo_DB user = db->getUserInfo();
            user.coin -= kMatchFee;
            return db->updateUser(user);
        });
    return MatchTaken::Taken;
}

PVPMatch::Opening PVPMatch::decideOpening(const Event_DB& event, int nowSec, const std::string& pendingMapKey)
{
    Opening opening;
    // The subtraction is done in 64 bits, where two ints cannot overflow. With timeLocal 1000 and
    // countdownNet 600, the event still runs at 1599 and has ended at 1600.
    opening.eventEnded = int64_t{nowSec} - event.timeLocal >= event.countdownNet;
    switch (NetEvent::decideRequest(event, nowSec, kUploadInFlightSeconds))
    {
    case NetEvent::Request::WaitForPost:
        opening.step = OpenStep::WaitForUpload;
        break;
    case NetEvent::Request::Post:
        opening.step = pendingMapKey.empty() ? OpenStep::UploadUnfinished : OpenStep::Upload;
        break;
    case NetEvent::Request::Fetch:
        opening.step = OpenStep::Fetch;
        break;
    case NetEvent::Request::UseStored:
        opening.step = OpenStep::ShowStored;
        break;
    }
    return opening;
}

PVPMatch::Opening PVPMatch::open(EventResultListener* eventWindow, UploadReplayListener* uploadWindow,
                                 const std::string& pendingMapKey)
{
    DBHandler* db = DBHandler::getInstance();
    const Event_DB event = db->getEventInfo(kPVPEventKey);
    Opening opening = decideOpening(event, GameUtil::getNowSec(), pendingMapKey);
    UploadReplay* uploads = UploadReplay::getInstance();
    // The race start marks the record unsent without sending anything: only an upload this
    // run has out is worth waiting for, else the window would wait for an answer never asked.
    if (opening.step == OpenStep::WaitForUpload && !uploads->isUploading())
    {
        opening.step = pendingMapKey.empty() ? OpenStep::UploadUnfinished : OpenStep::Upload;
    }
    switch (opening.step)
    {
    case OpenStep::WaitForUpload:
        uploads->setListener(uploadWindow);
        break;
    case OpenStep::Upload:
        uploads->setListener(uploadWindow);
        uploads->uploadReplayRequest(kPVPEventKey, ownRunFileName(pendingMapKey), uploadData(event),
                                     pendingMapKey);
        break;
    case OpenStep::UploadUnfinished:
        uploads->setListener(uploadWindow);
        uploads->uploadReplayRequest(kPVPEventKey, "", uploadData(event), "");
        break;
    case OpenStep::Fetch:
        NetEvent::getInstance()->setListener(eventWindow);
        NetEvent::getInstance()->getEventInfoRequest(kPVPEventKey, db->getUserName());
        break;
    case OpenStep::ShowStored:
        break;
    }
    return opening;
}

std::string PVPMatch::uploadData(const Event_DB& event)
{
    // Nothing keeps the own record's total in step with the points charged and won since it
    // was stored: the total sent is the points now.
    std::vector<UserEventInfo> entries;
    // The stored text is parsed and filtered again for each upload, so entries of maps that are
    // not head-to-head never reach the server through here.
    for (const auto& [mapKey, entry] : GameUtil::getUserEventInfo(event.self))
    {
        if (isHeadToHeadMap(mapKey))
            entries.push_back(entry);
    }
    return GameUtil::getUserEventStr(entries, event.bestScore);
}

PVPMatch::Stake PVPMatch::chargeRaceStart(const std::string& mapKey)
{
    // Charged in advance, so leaving the race early cannot dodge a loss.
    const PVPEventMatchInfo& match = DownloadReplay::getInstance()->getMatchInfo();
    float win = 0.0f;
    float lose = 0.0f;
    GameUtil::getPVPEventResultScore(match, win, lose);
    Stake stake;
    stake.charged = true;
    // An empty mapKey, the default, gives a stake without opponent; settleRace then scores the
    // loss even for a won race.
    stake.opponent = match.matchedRank > 0 && !mapKey.empty() && match.matchedMap == mapKey;
    stake.win = static_cast<int>(win);
    stake.lose = static_cast<int>(lose);
    DBHandler* db = DBHandler::getInstance();
    Event_DB event = db->getEventInfo(kPVPEventKey);
    // The sum is taken in 64 bits and narrowed by saturate, so a score near the int limits does
    // not wrap.
    event.bestScore = saturate(int64_t{event.bestScore} + stake.lose);
    event.flag &= ~Event_DB::kSynced;
    db->updateEventDB(event);
    return stake;
}

int PVPMatch::settleRace(Stake& stake, bool won)
{
    if (!stake.charged || stake.settled)
        return stake.scored;
    // Set before the payout, so another call with the same stake only returns the points already
    // scored.
    stake.settled = true;
    const bool paid = won && stake.opponent;
    stake.scored = paid ? stake.win : stake.lose;
    if (!paid)
        return stake.scored;
    DBHandler* db = DBHandler::getInstance();
    Event_DB event = db->getEventInfo(kPVPEventKey);
    // lose is negative, so subtracting it gives the advance charge back. From 500 points the start
    // leaves 490; a win worth 150 makes 490 + 150 + 10 = 650, the first score plus the win.
    event.bestScore = saturate(int64_t{event.bestScore} + stake.win - stake.lose);
    event.flag &= ~Event_DB::kSynced;
    if (!db->updateEventDB(event))
        eng::log("PVPMatch: the won points of %s could not be stored", kPVPEventKey);
    return stake.win;
}

void PVPMatch::leave()
{
    // Only the listeners are cleared: requests already sent are not cancelled here. It has to run
    // before the window is destroyed, as the services were given plain pointers to it.
    NetEvent::getInstance()->setListener(nullptr);
    DownloadReplay::getInstance()->setListener(nullptr);
    UploadReplay::getInstance()->setListener(nullptr);
}
