#pragma once

#include <string>

/// The event key of the head-to-head event in the save and on the server.
inline constexpr const char* kPVPEventKey = "pvp2";

/// The server's answer to a head-to-head match request: who the opponent is and which map
/// their recorded run is on. Missing or null members read as empty or 0.
struct PVPEventMatchInfo
{
    int matchedRank = 0; ///< the opponent's rating; 0 or less: no opponent
    std::string matchedMap;
    std::string name;
    std::string country;
    int totalScore = 0;
    std::string info;
};

/// What a head-to-head match is worth: the points won, and the (negative) points lost.
struct PVPMatchPoints
{
    /// Points for a lost match, whoever the opponent.
    static constexpr float kLose = -10.0f;
    /// Points for a won match at most.
    static constexpr float kMaxWin = 300.0f;

    float win = 0.0f;
    float lose = kLose;

    /// The points of a match between a player rated `rating` and an opponent rated
    /// `matchedRank`: beating a stronger player pays more, growing with the square of the
    /// gap beyond 10, and higher-rated players win up to half as much again.
    static PVPMatchPoints of(int rating, int matchedRank);
};
