#pragma once

#include <array>
#include <map>
#include <string>

/// The mode of a map; it chooses the level folder, the ghost and the replay behaviour.
enum class MAPTYPE : int
{
    Challenge = 0,
    Endless = 1,
    Event = 2,
    Pvp = 3, ///< head-to-head
};

inline constexpr int kMapTypeCount = 4;

constexpr int mapTypeCode(MAPTYPE type) { return static_cast<int>(type); }
constexpr bool isValidMapType(MAPTYPE type) { return mapTypeCode(type) >= 0 && mapTypeCode(type) < kMapTypeCount; }

/// One map of the catalogue ("#MAPINFOS" row).
struct MapInfo
{
    std::string mapKey;     ///< unique key ("pvpMap1", "eventMap10")
    std::string mapNameKey; ///< text key of the display name
    MAPTYPE mapType = MAPTYPE::Challenge;
    int carCount = 1;       ///< cars the player takes into a race here
    float mapFactor = 1.0f; ///< handed to the race scene
    std::string mapText;    ///< theme: background scene mapText + ".ccbi", picture folder
    int unlockLevel = 0;    ///< kept; no rule tests it
    int energyCost = 0;     ///< energy a race here takes
    int unlockCost = 0;     ///< coins to unlock the map by hand
    int mapValue = 0;       ///< kept; no rule uses it
};

/// Threshold and rewards of one star.
struct MapStar
{
    float value = 0.0f;       ///< kept; no rule uses it
    int score = 0;            ///< a score above this reaches the star
    int exp = 0;              ///< experience reward
    int gem = 0;              ///< gem reward
    std::string rewardCarKey; ///< car rewarded at this star, may be empty
};

/// Stars of a map ("#MAPSTARSCORE" row): `stars[0]` is star 1.
struct MapStarScore
{
    std::string mapKey;
    std::array<MapStar, 3> stars{};
};

/// "#ENDLESSMAPEXP" row.
struct EndlessMapExp
{
    std::string mapKey;
    int value = 0;       ///< column 1
    float factor = 0.0f; ///< column 2
};

/// "#DEBUGLEVEL" row: a named switch the race scene consults.
struct DebugLevel
{
    std::string name;
    int value = 0;
};

/// "#EVENTMAPBONUS" row; the columns' meanings belong to the event rules.
struct EventMapBonus
{
    std::string mapKey;
    float column1 = 0.0f;
    std::array<int, 4> columns2to5{};
    float column6 = 0.0f;
    float column7 = 0.0f;
};

/// "#MAPQUESTCAR" row: the chance, per star, of winning a car on the map.
struct MapQuestCar
{
    std::string mapKey;
    std::array<float, 3> starChance{}; ///< star 1, 2, 3
    std::string rewardParamKey;        ///< the `QuestRewardParam` to draw the car from
};

/// "#QUESTREWARDPARAM" row: weighted cars.
struct QuestRewardParam
{
    std::string key;
    float totalWeight = 0.0f;
    std::map<std::string, float> carWeights; ///< car key -> weight
};
