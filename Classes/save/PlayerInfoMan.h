#pragma once

/// The earnings of one race, owned by the race scene: coins from pickups and experience
/// from checkpoints, paid into the player's record when the race ends.
class PlayerInfoMan
{
public:
    int coins = 0;
    int exp = 0;

    /// Zeroes both earnings.
    void ResetPlayerInfo();
    /// Adds the earnings to the player's coins and experience and saves the player.
    bool SavePlayerInfo();
};
