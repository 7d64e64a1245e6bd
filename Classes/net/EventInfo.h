#pragma once

#include <string>
#include <vector>

/// The event key of the timed event in the save and on the server.
inline constexpr const char* kTimedEventKey = "event4";

/// A decoded event answer, held while it is stored. Members the answer lacks, or holds as
/// another JSON type, read as empty, 0 or false.
struct TopEventDB
{
    std::string eventKey;
    std::string eventName;
    int rank = 0;
    std::string eventPeriod;
    int eventCountDown = 0; ///< seconds until the event ends, when the server answered
    bool finished = false;
    /// The ranking written back as JSON: "{ \"records\" : " + array + "}".
    std::string records;
};

/// One row of the world ranking.
struct userRankInfo
{
    std::string name;
    int totalScore = 0;
    std::string country; ///< "" when the server sent none
    /// The player's per-map results: "{ \"info\" : " + array + "}".
    std::string info;
};

/// A player's best result on one event map.
struct UserEventInfo
{
    std::string mapKey;
    int bestScore = 0;
    float playTime = 0.0f; ///< race time in seconds
    std::vector<std::string> carKeys;
};
