#pragma once

#include "base/RefPtr.h"
#include "data/MapInfo.h"
#include "replay/RepPlayer.h"
#include "replay/TurveloRepObj.h"

#include <memory>
#include <string>
#include <vector>

class GameNode;
class HeroCar;
class PlayUILayer;

/// What a race does with replays: on a map that is not endless it records the run (the cars
/// and their parts, a sample of the driven car's parts every kSampleInterval of race time)
/// and races the ghost of the map's best run, or of the opponent's in a head-to-head race,
/// with its marker on the HUD's road bar. The race scene holds one and calls it at set-up,
/// when a car takes over, each frame, and at a new best.
class RaceReplay
{
public:
    /// Race time between two samples (s).
    static constexpr float kSampleInterval = 0.125f;
    /// The sample timer's start: above the interval, so the first running frame samples.
    static constexpr float kFirstSampleTimer = 0.225f;

    /// The player's own run of a map, or the opponent's for a head-to-head race.
    static std::string ghostFileName(const std::string& mapKey, bool headToHead);
    /// A car's part list: its model's named bodies but "ignore", in the model's order.
    static TURVELO::CAR_COMPONENTS componentsOf(const HeroCar& car);

    /// At set-up, once the cars and the HUD exist: nothing more happens on an endless map.
    /// `startX` is where the first car started (metres), the start of the road bar.
    void start(const std::string& mapKey, MAPTYPE mapType, const std::vector<eng::RefPtr<HeroCar>>& heroes,
               bool headToHead, GameNode* scene, PlayUILayer* hud, float startX);
    /// `carKey` is driven from race time `raceTime` on.
    void carChanged(const std::string& carKey, float raceTime);
    /// A frame in which the race clock ran `dt` up to `raceTime`: samples `hero` when due.
    void recordFrame(float dt, float raceTime, const HeroCar* hero);
    /// Poses the ghost for `raceTime` and moves its marker.
    void updateGhost(float raceTime);
    /// Writes the recorded run as the map's best: challenge and head-to-head maps only. False
    /// when nothing was written.
    bool save() const;

    bool isRecording() const { return m_recording; }
    const TURVELO::CTurveloRepObj& getRecording() const { return m_recorded; }
    /// The ghost player, or null on an endless map.
    CRepPlayer* getGhost() const { return m_ghost.get(); }

private:
    bool m_recording = true; ///< until an endless map says otherwise
    MAPTYPE m_mapType = MAPTYPE::Challenge;
    TURVELO::CTurveloRepObj m_recorded;
    float m_sampleTimer = kFirstSampleTimer;
    std::unique_ptr<CRepPlayer> m_ghost;
    PlayUILayer* m_hud = nullptr; // the race's child, alive as long as the race
    float m_startX = 0.0f;
};
