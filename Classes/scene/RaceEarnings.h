#pragma once

#include <string>

/// What every finished race hands to its result piece: the map and what the race earned.
/// The result records of each map type and the pause screen's record share it, so one
/// record converts into another by copying this part.
struct RaceEarnings
{
    std::string mapKey;
    int coins = 0; ///< earned in the race
    int gems = 0;
    int exp = 0;
};
