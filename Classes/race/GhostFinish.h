#pragma once

#include "replay/TurveloRepObj.h"

/// How far the opponent's run of a head-to-head race got, read from its samples against the
/// map's finish, and whether the player's race beat it: a run that reached the finish is
/// beaten by reaching the finish sooner; one that did not, by finishing or by ending farther
/// down the road than its last sample.
///
/// A run stops recording when the race stops running, so a run that finished ends at most
/// one sample interval short of the line: its finish is taken where its leading part, carried
/// on at its last speed, reaches kFinishReach short of the finish.
struct GhostFinish
{
    /// How far behind the finish point a car's leading part (a wheel's centre) is when the
    /// car touches the finish (m).
    static constexpr float kFinishReach = 1.0f;
    /// Race time past the last sample in which the run may have reached the finish: a sample
    /// interval and the frames around it (s).
    static constexpr float kLastSampleGap = 0.125f + 2.0f / 60.0f;

    bool raced = false;         ///< a run with samples was raced against
    bool reachedFinish = false; ///< it reached the finish
    float finishTime = 0.0f;    ///< race time it reached the finish (s), when it did
    float distance = 0.0f;      ///< its car body's distance from the start at its last sample (m)

    /// The run's finish against a race started at `startX` with its finish at `finishX`
    /// (both m). A run without samples was not raced.
    static GhostFinish of(const TURVELO::CTurveloRepObj& run, float startX, float finishX);
    /// The player's race (reached the finish at `raceTime`, or ended `distance` m from the
    /// start) beat this run. Nobody beats a run that was not raced.
    bool beatenBy(bool finished, float raceTime, float distance) const;
};
