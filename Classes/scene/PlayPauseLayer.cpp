/*
 * Turns the three choices of the pause screen into calls on the race behind it. Each handler
 * closes the screen first and only then touches the race: resuming sets it running again, while
 * restarting and leaving share one path that differs only in the state passed on. That path
 * switches the audio, has the race save its earnings, then builds a result from the race, the map
 * data and the save, and hands it back to the race for display.
 */
#include "scene/PlayPauseLayer.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "base/RefPtr.h"
#include "data/MapInfoLoader.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"

ENG_SCENE_SELECTORS(PlayPauseLayer,
                    {"onResumeBtnClicked", &PlayPauseLayer::onResumeBtnClicked},
                    {"onRestartBtnClicked", &PlayPauseLayer::onRestartBtnClicked},
                    {"onExitBtnClicked", &PlayPauseLayer::onExitBtnClicked})

namespace
{
/// Head-to-head score of a race given up on an unlocked map.
constexpr int kPvpGiveUpScore = -10;
} // namespace

PlayPauseLayer* PlayPauseLayer::create()
{
    return eng::createAutoreleased<PlayPauseLayer>();
}

PlayPauseLayer* PlayPauseLayer::node(PlayRace* race)
{
    auto* window = loadWindow<PlayPauseLayer>("PlayPauseLayer", PlayPauseLayerLoader::loader(), kSceneFile);
    if (window)
    {
        window->m_pRace = race;
    }
    return window;
}

void PlayPauseLayer::leave()
{
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    close();
}

void PlayPauseLayer::onResumeBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // Closing takes the screen off its parent, which may hold the last reference; without this
    // one, reading m_pRace afterwards could touch a destroyed object.
    eng::RefPtr<PlayPauseLayer> keepAlive(this);
    leave();
    if (m_pRace)
    {
        m_pRace->setRaceState(PlayRace::kRaceRunning);
    }
}

void PlayPauseLayer::onCancelBtnClicked(eng::Ref* sender)
{
    onResumeBtnClicked(sender);
}

void PlayPauseLayer::onRestartBtnClicked(eng::Ref* sender)
{
    (void)sender;
    eng::RefPtr<PlayPauseLayer> keepAlive(this);
    leave();
    RestartExitHandle(kRestart);
}

void PlayPauseLayer::onExitBtnClicked(eng::Ref* sender)
{
    (void)sender;
    eng::RefPtr<PlayPauseLayer> keepAlive(this);
    leave();
    RestartExitHandle(kLeave);
}

void PlayPauseLayer::RestartExitHandle(int state)
{
    if (!m_pRace)
    {
        return;
    }
    m_pRace->stopMotorSound();
    AudioHelper* audio = AudioHelper::getInstance();
    audio->stopBackgroundMusic();
    audio->playBackgroundMusic(SoundPaths::kMainInterfaceMusic);
    audio->playSoundEffect(SoundPaths::kGameWin);

    m_pRace->saveRaceProgress();
    PauseResult result;
    // The earnings are saved by now, so a mode without a result piece still keeps them and merely
    // shows nothing.
    if (buildPauseResult(*m_pRace, state, result))
    {
        m_pRace->showPauseResult(result);
    }
}

bool PlayPauseLayer::buildPauseResult(PlayRace& race, int state, PauseResult& result)
{
    result.gameOverState = state;
    result.mapKey = race.getMapKey();
    result.carIds = race.getCarIds();
    result.coins = race.getRaceCoins();
    const MapInfo map = MapInfoLoader::getInstance()->getMapInfoByKey(result.mapKey);
    // Challenge maps end like endless ones: by the distance driven.
    result.mapType = map.mapType == MAPTYPE::Challenge ? MAPTYPE::Endless : map.mapType;

    DBHandler* db = DBHandler::getInstance();
    switch (result.mapType)
    {
    case MAPTYPE::Endless:
    {
        result.reason = state;
        result.exp = race.getRaceExp();
        // Adding 0.5 before the cast rounds to the nearest metre: 123.4 gives 123, 123.5 gives
        // 124.
        result.distance = static_cast<int>(race.getRacingDistance() + 0.5f);
        auto& maps = db->getMapInfoMap();
        auto found = maps.find(result.mapKey);
        // Works on a copy of the whole record so its other fields survive the update; a map
        // without a record starts from defaults and needs its key set.
        MapInfo_DB record = found != maps.end() ? found->second : MapInfo_DB{};
        record.key = result.mapKey;
        // Strictly greater: with a best of 500, a run of 500.4 m rounds to 500 and neither stores
        // nor refunds.
        if (result.distance > record.bestDistance)
        {
            record.bestDistance = result.distance;
            db->updateMap(record);
            TimeEconomy::refundRaceEnergy(race.getPaidEnergy(), map.energyCost);
        }
        return true;
    }
    case MAPTYPE::Event:
        return true;
    case MAPTYPE::Pvp:
        result.score = db->isMapUnlocked(result.mapKey) ? kPvpGiveUpScore : 0;
        return true;
    default:
        eng::log("PlayPauseLayer: map %s of mode %d has no result piece", result.mapKey.c_str(),
                 mapTypeCode(result.mapType));
        return false;
    }
}
