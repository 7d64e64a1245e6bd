/*
 * Turns the sectioned lines of the map table into typed records and answers lookups on them.
 * `init` loads the lines and hands them to `initFromLines`, which empties the containers and then
 * passes rows through the section list to the reader for their kind. A map is stored twice, once
 * by key and once in the file-ordered list of its mode, and the two must stay in step. The
 * `find...` methods return null or a pointer into these containers, which the next load makes
 * invalid. Choosing a quest car joins two tables: star chances by map, then weighted cars by list
 * key.
 */
#include "data/MapInfoLoader.h"

#include "data/GameUtil.h"
#include "data/SectionedTable.h"

#include "base/Log.h"

#include <algorithm>
#include <functional>

namespace
{

int toInt(const std::string& text, const std::string& where)
{
    return SectionedTable::toInt(text, where);
}

float toFloat(const std::string& text, const std::string& where)
{
    return SectionedTable::toFloat(text, where);
}

/// The mode a "#MAPINFOS" row names; texts are compared exactly, anything else is a challenge.
MAPTYPE mapTypeFromText(const std::string& text)
{
    static const std::pair<const char*, MAPTYPE> kModes[] = {
        {"challenge", MAPTYPE::Challenge},
        {"endless", MAPTYPE::Endless},
        {"event", MAPTYPE::Event},
        {"pvp", MAPTYPE::Pvp},
    };
    for (const auto& [name, type] : kModes)
    {
        if (text == name)
        {
            return type;
        }
    }
    return MAPTYPE::Challenge;
}

/// "value/score/exp/gem/carKey"; missing parts read as zero or empty.
MapStar readStar(const std::string& group, const std::string& where)
{
    std::vector<std::string> parts;
    GameUtil::split(group, '/', parts);
    // The five indexes below need five parts. A group such as "0.5/1000/20" splits into three, so
    // the gem text and the car key become empty strings; longer groups keep their extra parts,
    // which are not read.
    parts.resize(std::max<size_t>(parts.size(), 5));
    MapStar star;
    star.value = toFloat(parts[0], where);
    star.score = toInt(parts[1], where);
    star.exp = toInt(parts[2], where);
    star.gem = toInt(parts[3], where);
    star.rewardCarKey = parts[4];
    return star;
}

// Stars count from 1 but the arrays from 0, so callers test the number here before they subtract
// 1.
bool isStarNumber(int star)
{
    return star >= 1 && star <= 3;
}

} // namespace

/// One section of the table: its header, the fields a row needs, and who reads a row.
struct MapInfoLoader::Section
{
    const char* name;
    // The readers index `fields` without checking its size, so this must be at least the highest
    // index they use plus one: `readQuestCarRow` reads `fields[4]`, hence 5.
    size_t minFields;
    // A member pointer rather than a bound function, so the one static list can serve whichever
    // loader object is being filled.
    void (MapInfoLoader::*read)(const Fields&, const std::string&);
};

// To add a section, write its reader, list it here with its field count, and empty its container
// in `clear`.
const std::vector<MapInfoLoader::Section>& MapInfoLoader::sections()
{
    static const std::vector<Section> s_sections = {
        {"#MAPINFOS", 10, &MapInfoLoader::readMapInfoRow},
        {"#MAPSTARSCORE", 4, &MapInfoLoader::readStarScoreRow},
        {"#ENDLESSMAPEXP", 3, &MapInfoLoader::readEndlessExpRow},
        {"#DEBUGLEVEL", 2, &MapInfoLoader::readDebugLevelRow},
        {"#EVENTMAPBONUS", 8, &MapInfoLoader::readEventBonusRow},
        {"#MAPQUESTCAR", 5, &MapInfoLoader::readQuestCarRow},
        {"#QUESTREWARDPARAM", 2, &MapInfoLoader::readQuestRewardRow},
    };
    return s_sections;
}

bool MapInfoLoader::init()
{
    const std::vector<std::string> lines = GameUtil::loadFile(kTablePath, true);
    // There is no early return: the call below still runs on the empty lines, so a failed reload
    // also drops the records of an earlier load.
    if (lines.empty())
    {
        eng::log("MapInfoLoader: %s is missing or empty; the map catalogue is empty", kTablePath);
    }
    return initFromLines(lines, kTablePath);
}

bool MapInfoLoader::initFromLines(const std::vector<std::string>& lines, const std::string& source)
{
    // Must come before the rows are read. The readers keep the first record of a key, so without
    // it old records would win over the new ones.
    clear();
    SectionedTable::readCheckedRows(lines, sections(), source, "MapInfoLoader",
                                    [this](const Section& section, const TableRow& row, const std::string& where) {
                                        (this->*section.read)(row.fields, where);
                                    });
    // Maps alone decide the result: a table that holds stars or debug switches but no map row
    // still gives false.
    return !m_maps.empty();
}

void MapInfoLoader::clear()
{
    m_maps.clear();
    // The array has a fixed size, one list per mode, so its lists are emptied one by one.
    for (std::vector<MapInfo>& list : m_mapsByType)
    {
        list.clear();
    }
    m_starScores.clear();
    m_endlessExps.clear();
    m_debugLevels.clear();
    m_eventBonuses.clear();
    m_questCars.clear();
    m_questRewards.clear();
}

// ---- rows ----

void MapInfoLoader::readMapInfoRow(const Fields& fields, const std::string& where)
{
    MapInfo map;
    map.mapKey = fields[0];
    if (m_maps.count(map.mapKey))
    {
        // A second row of a key would list the map twice while the map of all maps keeps the first.
        eng::log("MapInfoLoader: %s: map \"%s\" already read; row skipped", where.c_str(), map.mapKey.c_str());
        return;
    }
    map.mapNameKey = fields[1];
    // The mode is one of the four enum values whatever the text says, which keeps the index into
    // `m_mapsByType` below within its bounds.
    map.mapType = mapTypeFromText(fields[2]);
    map.carCount = toInt(fields[3], where);
    map.mapFactor = toFloat(fields[4], where);
    map.mapText = fields[5];
    map.unlockLevel = toInt(fields[6], where);
    map.energyCost = toInt(fields[7], where);
    map.unlockCost = toInt(fields[8], where);
    map.mapValue = toInt(fields[9], where);
    // The copy for the mode's list must be made before the next line moves `map` away. A later
    // change to one stored copy does not reach the other.
    m_mapsByType[static_cast<size_t>(mapTypeCode(map.mapType))].push_back(map);
    m_maps.emplace(map.mapKey, std::move(map));
}

void MapInfoLoader::readStarScoreRow(const Fields& fields, const std::string& where)
{
    MapStarScore score;
    score.mapKey = fields[0];
    // Field 0 is the key, so star 1 comes from `fields[1]` and star 3 from `fields[3]`.
    for (size_t i = 0; i < score.stars.size(); ++i)
    {
        score.stars[i] = readStar(fields[i + 1], where);
    }
    // `emplace` does nothing when the key exists, so a second row for a map is dropped without a
    // log line. The readers below treat repeated keys the same way.
    m_starScores.emplace(score.mapKey, std::move(score));
}

void MapInfoLoader::readEndlessExpRow(const Fields& fields, const std::string& where)
{
    m_endlessExps.emplace(fields[0],
                          EndlessMapExp{fields[0], toInt(fields[1], where), toFloat(fields[2], where)});
}

void MapInfoLoader::readDebugLevelRow(const Fields& fields, const std::string& where)
{
    m_debugLevels.emplace(fields[0], DebugLevel{fields[0], toInt(fields[1], where)});
}

void MapInfoLoader::readEventBonusRow(const Fields& fields, const std::string& where)
{
    EventMapBonus bonus;
    bonus.mapKey = fields[0];
    bonus.column1 = toFloat(fields[1], where);
    // The offset of 2 skips the key and column 1: the four integers come from `fields[2]` to
    // `fields[5]`, and the floats resume at `fields[6]`.
    for (size_t i = 0; i < bonus.columns2to5.size(); ++i)
    {
        bonus.columns2to5[i] = toInt(fields[i + 2], where);
    }
    bonus.column6 = toFloat(fields[6], where);
    bonus.column7 = toFloat(fields[7], where);
    m_eventBonuses.emplace(bonus.mapKey, std::move(bonus));
}

void MapInfoLoader::readQuestCarRow(const Fields& fields, const std::string& where)
{
    MapQuestCar quest;
    quest.mapKey = fields[0];
    for (size_t i = 0; i < quest.starChance.size(); ++i)
    {
        quest.starChance[i] = toFloat(fields[i + 1], where);
    }
    quest.rewardParamKey = fields[4];
    m_questCars.emplace(quest.mapKey, std::move(quest));
}

// Reads "car:weight" items separated by "/". From "carA:3/carB:1" come two cars and a total weight
// of 4, which `pickQuestCar` later uses as shares of 0.75 and 0.25.
void MapInfoLoader::readQuestRewardRow(const Fields& fields, const std::string& where)
{
    QuestRewardParam param;
    param.key = fields[0];
    std::vector<std::string> items;
    GameUtil::split(fields[1], '/', items);
    for (const std::string& item : items)
    {
        if (item.empty())
        {
            continue;
        }
        const size_t colon = item.find(':');
        // Without a colon, `colon` is `npos` and `substr` takes the whole item as the key. Such a
        // car gets weight 0, which adds nothing to the running share, so it is listed but not
        // drawn.
        const std::string carKey = item.substr(0, colon);
        const float weight = colon == std::string::npos ? 0.0f : toFloat(item.substr(colon + 1), where);
        // Only a weight that is drawn counts towards the total, so the shares add up to 1.
        if (param.carWeights.emplace(carKey, weight).second)
        {
            param.totalWeight += weight;
        }
    }
    m_questRewards.emplace(param.key, std::move(param));
}

// ---- maps ----

const MapInfo* MapInfoLoader::findMapInfo(const std::string& mapKey) const
{
    const auto it = m_maps.find(mapKey);
    return it == m_maps.end() ? nullptr : &it->second;
}

MapInfo MapInfoLoader::getMapInfoByKey(const std::string& mapKey) const
{
    if (const MapInfo* map = findMapInfo(mapKey))
    {
        return *map;
    }
    eng::log("MapInfoLoader: no map \"%s\"", mapKey.c_str());
    return MapInfo();
}

// An unknown key gives the default mode of a fresh record, so the result alone can't tell it from
// a real challenge map; `hasMap` can.
MAPTYPE MapInfoLoader::getMapType(const std::string& mapKey) const
{
    return getMapInfoByKey(mapKey).mapType;
}

const std::vector<MapInfo>& MapInfoLoader::getMapsByType(MAPTYPE type) const
{
    // Static, because the method returns a reference that must outlive the call.
    static const std::vector<MapInfo> s_none;
    return isValidMapType(type) ? m_mapsByType[static_cast<size_t>(mapTypeCode(type))] : s_none;
}

std::string MapInfoLoader::getMapKeyByIndex(int index, MAPTYPE type) const
{
    const std::vector<MapInfo>& maps = getMapsByType(type);
    // The negative test comes first, since the cast to an unsigned type would turn -1 into a huge
    // number.
    if (index < 0 || static_cast<size_t>(index) >= maps.size())
    {
        return std::string();
    }
    return maps[static_cast<size_t>(index)].mapKey;
}

// The inverse of `getMapKeyByIndex` within one mode. A map that exists under another mode gives -1
// here, and the search walks the list from its start.
int MapInfoLoader::getMapIndexByKey(const std::string& mapKey, MAPTYPE type) const
{
    const std::vector<MapInfo>& maps = getMapsByType(type);
    const auto it = std::find_if(maps.begin(), maps.end(), [&](const MapInfo& map) { return map.mapKey == mapKey; });
    return it == maps.end() ? -1 : static_cast<int>(it - maps.begin());
}

// ---- stars ----

const MapStarScore* MapInfoLoader::findMapStarScore(const std::string& mapKey) const
{
    const auto it = m_starScores.find(mapKey);
    return it == m_starScores.end() ? nullptr : &it->second;
}

const MapStarScore* MapInfoLoader::starsOrLog(const std::string& mapKey) const
{
    const MapStarScore* stars = findMapStarScore(mapKey);
    if (!stars)
    {
        eng::log("MapInfoLoader: no stars for map \"%s\"", mapKey.c_str());
    }
    return stars;
}

MapStarScore MapInfoLoader::getMapStarScoreByKey(const std::string& mapKey) const
{
    if (const MapStarScore* stars = starsOrLog(mapKey))
    {
        return *stars;
    }
    MapStarScore none;
    // The asked key is filled in, unlike the fallback of `getMapInfoByKey`, whose key stays empty.
    none.mapKey = mapKey;
    return none;
}

int MapInfoLoader::getMapStarByScore(const std::string& mapKey, int score) const
{
    const MapStarScore* stars = starsOrLog(mapKey);
    if (!stars)
    {
        return 0;
    }
    // Tested from star 3 down, so the first hit is the highest star. With thresholds 100, 200 and
    // 300, a score of 200 fails against 300 and 200, then passes 100 and gives 1.
    for (int star = 3; star >= 1; --star)
    {
        if (score > stars->stars[static_cast<size_t>(star - 1)].score)
        {
            return star;
        }
    }
    return 0;
}

// Shared by the three reward getters, which turn null into 0 or "". A star outside 1 to 3 returns
// before the lookup and so without a log line.
const MapStar* MapInfoLoader::findStar(const std::string& mapKey, int star) const
{
    if (!isStarNumber(star))
    {
        return nullptr;
    }
    const MapStarScore* stars = starsOrLog(mapKey);
    return stars ? &stars->stars[static_cast<size_t>(star - 1)] : nullptr;
}

int MapInfoLoader::getMapEXPByStar(const std::string& mapKey, int star) const
{
    const MapStar* found = findStar(mapKey, star);
    return found ? found->exp : 0;
}

int MapInfoLoader::getMapGEMByStar(const std::string& mapKey, int star) const
{
    const MapStar* found = findStar(mapKey, star);
    return found ? found->gem : 0;
}

std::string MapInfoLoader::getMapRewardCarKeyByStar(const std::string& mapKey, int star) const
{
    const MapStar* found = findStar(mapKey, star);
    return found ? found->rewardCarKey : std::string();
}

// ---- other tables ----

EndlessMapExp MapInfoLoader::getEndlessMapExpByKey(const std::string& mapKey) const
{
    const auto it = m_endlessExps.find(mapKey);
    if (it == m_endlessExps.end())
    {
        eng::log("MapInfoLoader: no endless experience for map \"%s\"", mapKey.c_str());
        return EndlessMapExp{mapKey, 0, 0.0f};
    }
    return it->second;
}

EventMapBonus MapInfoLoader::getEventMapBonusByKey(const std::string& mapKey) const
{
    const auto it = m_eventBonuses.find(mapKey);
    if (it == m_eventBonuses.end())
    {
        eng::log("MapInfoLoader: no event bonus for map \"%s\"", mapKey.c_str());
        EventMapBonus none;
        none.mapKey = mapKey;
        return none;
    }
    return it->second;
}

// An empty optional keeps a switch that is absent apart from one set to 0; absence is not logged.
std::optional<DebugLevel> MapInfoLoader::getDebugLevelByName(const std::string& name) const
{
    const auto it = m_debugLevels.find(name);
    if (it == m_debugLevels.end())
    {
        return std::nullopt;
    }
    return it->second;
}

const MapQuestCar* MapInfoLoader::findMapQuestCar(const std::string& mapKey) const
{
    const auto it = m_questCars.find(mapKey);
    return it == m_questCars.end() ? nullptr : &it->second;
}

const QuestRewardParam* MapInfoLoader::findQuestRewardParam(const std::string& key) const
{
    const auto it = m_questRewards.find(key);
    return it == m_questRewards.end() ? nullptr : &it->second;
}

std::string MapInfoLoader::getMapQuestCarByStar(const std::string& mapKey, int star) const
{
    const MapQuestCar* quest = findMapQuestCar(mapKey);
    if (!quest)
    {
        return std::string();
    }
    const float chance = isStarNumber(star) ? quest->starChance[static_cast<size_t>(star - 1)] : 0.0f;
    // The first draw decides whether a car is won at all: with a chance of 0.25, a draw of 0.2
    // wins and 0.25 does not. The negated form also makes a NaN chance lose.
    if (!(GameUtil::randomNumber(0.0f, 1.0f) < chance))
    {
        return std::string();
    }
    const QuestRewardParam* param = findQuestRewardParam(quest->rewardParamKey);
    if (!param)
    {
        eng::log("MapInfoLoader: map \"%s\" names no known reward list \"%s\"", mapKey.c_str(),
                 quest->rewardParamKey.c_str());
        return std::string();
    }
    // A second, separate draw picks the car, so the star's chance does not affect which car comes
    // out.
    return pickQuestCar(*param, GameUtil::randomNumber(0.0f, 1.0f));
}

std::string MapInfoLoader::pickQuestCar(const QuestRewardParam& param, float r)
{
    // Guards the division below; a list that is empty or has only zero weights gives no car.
    if (param.totalWeight <= 0.0f)
    {
        return std::string();
    }
    float sum = 0.0f;
    for (const auto& [carKey, weight] : param.carWeights)
    {
        // With weights carA 3 and carB 1 the running sum goes 0.75, then 1.0, so r = 0.8 passes
        // over carA and returns carB.
        sum += weight / param.totalWeight;
        if (r < sum)
        {
            return carKey;
        }
    }
    return std::string();
}
