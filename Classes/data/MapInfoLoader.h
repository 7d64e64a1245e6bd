#pragma once

#include "base/Service.h"
#include "data/MapInfo.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

/// The map catalogue: every map with its mode, costs and stars, plus the endless, event,
/// quest-car and debug tables, read once from "gameLevel/mapInfo.csv" (enciphered).
///
/// Lookups of keys the table does not hold log and fall back to a fresh record (or 0, "",
/// -1) instead of failing hard.
class MapInfoLoader : public eng::Service<MapInfoLoader>
{
public:
    static constexpr const char* kTablePath = "gameLevel/mapInfo.csv";

    /// Reads the table (replacing anything read before). False, with empty lists, when the
    /// file is missing or holds no map.
    bool init();
    /// Parses table lines as `init` does; `source` names them in log lines.
    bool initFromLines(const std::vector<std::string>& lines, const std::string& source = kTablePath);

    // ---- maps ----

    /// A copy of the map's record; an unknown key logs and yields a fresh record.
    MapInfo getMapInfoByKey(const std::string& mapKey) const;
    /// The map's record or null (no log).
    const MapInfo* findMapInfo(const std::string& mapKey) const;
    bool hasMap(const std::string& mapKey) const { return findMapInfo(mapKey) != nullptr; }
    /// The map's mode; Challenge (with a log line) for an unknown key.
    MAPTYPE getMapType(const std::string& mapKey) const;

    /// Entry `index` of the mode's list; "" for an unknown mode or an index out of range.
    std::string getMapKeyByIndex(int index, MAPTYPE type) const;
    /// Position of the map in the mode's list, or -1.
    int getMapIndexByKey(const std::string& mapKey, MAPTYPE type) const;
    /// The mode's maps in file order (empty for an unknown mode).
    const std::vector<MapInfo>& getMapsByType(MAPTYPE type) const;
    int getMapCount(MAPTYPE type) const { return static_cast<int>(getMapsByType(type).size()); }
    /// All maps by key.
    const std::map<std::string, MapInfo>& getAllMaps() const { return m_maps; }

    // ---- stars ----

    /// The map's stars; an unknown key logs and yields a record with zeros.
    MapStarScore getMapStarScoreByKey(const std::string& mapKey) const;
    /// The map's stars or null (no log); head-to-head and endless maps may have none.
    const MapStarScore* findMapStarScore(const std::string& mapKey) const;
    /// 0 to 3: the highest star whose threshold the score exceeds (equal does not reach it).
    /// 0 for a map without stars.
    int getMapStarByScore(const std::string& mapKey, int score) const;
    /// Rewards of star 1, 2 or 3; 0 / "" for any other star or an unknown map.
    int getMapEXPByStar(const std::string& mapKey, int star) const;
    int getMapGEMByStar(const std::string& mapKey, int star) const;
    std::string getMapRewardCarKeyByStar(const std::string& mapKey, int star) const;

    // ---- other tables ----

    /// The record, or a zero record with the asked key (and a log line) when missing.
    EndlessMapExp getEndlessMapExpByKey(const std::string& mapKey) const;
    EventMapBonus getEventMapBonusByKey(const std::string& mapKey) const;
    /// The named switch, or none.
    std::optional<DebugLevel> getDebugLevelByName(const std::string& name) const;
    const MapQuestCar* findMapQuestCar(const std::string& mapKey) const;
    const QuestRewardParam* findQuestRewardParam(const std::string& key) const;

    /// A random quest car for reaching `star` on the map, or "": with the star's chance,
    /// one weighted draw from the map's reward list.
    std::string getMapQuestCarByStar(const std::string& mapKey, int star) const;
    /// The car a draw r in [0, 1) picks from a reward list: walking the cars in key order,
    /// the first whose running share of the total weight exceeds r; "" when none does.
    static std::string pickQuestCar(const QuestRewardParam& param, float r);

private:
    friend class eng::Service<MapInfoLoader>;
    MapInfoLoader() = default;

    using Fields = std::vector<std::string>;
    struct Section;
    static const std::vector<Section>& sections();

    void clear();
    void readMapInfoRow(const Fields& fields, const std::string& where);
    void readStarScoreRow(const Fields& fields, const std::string& where);
    void readEndlessExpRow(const Fields& fields, const std::string& where);
    void readDebugLevelRow(const Fields& fields, const std::string& where);
    void readEventBonusRow(const Fields& fields, const std::string& where);
    void readQuestCarRow(const Fields& fields, const std::string& where);
    void readQuestRewardRow(const Fields& fields, const std::string& where);
    const MapStarScore* starsOrLog(const std::string& mapKey) const;
    const MapStar* findStar(const std::string& mapKey, int star) const;

    std::map<std::string, MapInfo> m_maps;
    std::array<std::vector<MapInfo>, kMapTypeCount> m_mapsByType;
    std::map<std::string, MapStarScore> m_starScores;
    std::map<std::string, EndlessMapExp> m_endlessExps;
    std::map<std::string, DebugLevel> m_debugLevels;
    std::map<std::string, EventMapBonus> m_eventBonuses;
    std::map<std::string, MapQuestCar> m_questCars;
    std::map<std::string, QuestRewardParam> m_questRewards;
};
