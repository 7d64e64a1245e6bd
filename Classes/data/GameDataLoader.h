#pragma once

#include "base/Service.h"
#include "data/CarInfoConfig.h"

#include <array>
#include <map>
#include <string>
#include <vector>

/// The car catalogue: every car, its per-level property tables, the upgrade price lists and
/// the head-to-head bonus levels, read once from "car_json/CarData.csv" (enciphered).
///
/// Lookups of keys the table does not hold never fail hard: they log and fall back (the
/// first car, a zero record, an empty list), as documented per operation.
class GameDataLoader : public eng::Service<GameDataLoader>
{
public:
    /// The logical path of the table.
    static constexpr const char* kTablePath = "car_json/CarData.csv";

    /// Reads the table (replacing anything read before). False, with an empty catalogue,
    /// when the file is missing or holds no car.
    bool init();
    /// Parses table lines as `init` does; `source` names them in log lines.
    bool initFromLines(const std::vector<std::string>& lines, const std::string& source = kTablePath);

    // ---- cars ----

    /// A copy of the car's record. An unknown key logs and yields the first car of the
    /// file (a default record when the catalogue is empty).
    CarInfo_Config getCarConfig(const std::string& carKey) const;
    /// The car's record, or null when the catalogue does not hold the key (no log).
    const CarInfo_Config* findCarConfig(const std::string& carKey) const;
    bool hasCar(const std::string& carKey) const { return findCarConfig(carKey) != nullptr; }

    /// Car keys in file order.
    const std::vector<std::string>& getCarKeys() const { return m_carKeys; }
    /// All records, in file order until `getAllCarKeyByStarDescending` reorders them.
    const std::vector<CarInfo_Config>& getAllCars() const { return m_cars; }
    size_t getCarCount() const { return m_carKeys.size(); }

    /// Sorts the record list by star descending, ties by later rows first, and returns
    /// the keys in that order.
    std::vector<std::string> getAllCarKeyByStarDescending();

    /// Number of cars whose `shopLevel` is at most the player level.
    int getUnlockedCarNumByLevel(int playerLevel) const;

    // ---- upgrade prices ----

    /// Entry k (from 0) of the class's price list: the price of raising a property from
    /// (minimum + k) to (minimum + k + 1). Past the end: logs and yields a zero record.
    UpgradePrice_Config getUpgradePrice(int priceClass, int k) const;
    /// Sum of the amounts of entries 0 .. n-1 whatever their currency; 0 for n < 1. Entries
    /// past the end of the list are logged and count as 0. A sum beyond int range saturates.
    int getAllUpgradeCoins(int priceClass, int n) const;
    /// Entries in the class's price list.
    int getUpgradePriceCount(int priceClass) const;

    /// The price of the next upgrade of `property` at `level`; false (out untouched) when
    /// the level is already at the car's maximum or the property is not upgradable.
    bool getNextUpgradePrice(const CarInfo_Config& car, CarProperty property, int level,
                             UpgradePrice_Config& out) const;
    /// Money put into a car: the upgrade amounts of the six upgradable properties from
    /// their minimum to the given levels (indexed by property code), saturated at int range.
    int getUpgradeCoinsSpent(const CarInfo_Config& car, const CarLevels& levels) const;

    // ---- random draw ----

    /// drawWeight / total draw weight; 0 for an unknown car or when nothing has weight.
    float getCarProbability(const std::string& carKey) const;
    /// Rebuilds the cumulative map: in key order, each car with weight > 0 maps to the
    /// running sum of the probabilities up to and including it.
    void initCarWeightMap();
    /// One weighted draw; "" when no car has weight.
    std::string getRandomCarKey() const;
    /// The car a draw r in [0, 1) picks: the first key (in key order) whose cumulative
    /// value is at least r. A draw above the last sum (float rounding) gives the last car.
    std::string getCarKeyForDraw(float r) const;
    const std::map<std::string, float>& getCarWeightMap() const { return m_carWeightMap; }
    /// Sum of all drawWeight values of at least 1.
    float getTotalDrawWeight() const { return m_totalDrawWeight; }

    // ---- per-level tables ----

    /// The property's table, keyed by level.
    const CarLevelTable& getLevelTable(CarProperty property) const;
    /// The row of a level, or null (with a log line) when the table does not hold it.
    const CarLevel_Config* findLevelConfig(CarProperty property, int level) const;

    // ---- head-to-head ----

    /// The car's bonus levels; a car without a row yields an empty key and zeros.
    pvpCarAttr getPvpCarAttr(const std::string& carKey) const;
    /// True for the four cars that get their bonus levels in head-to-head races.
    static bool isPVPLuckyCar(const std::string& carKey);
    /// The cars shown for a head-to-head map ("pvpMap1" ...); empty for other maps.
    const std::vector<std::string>& getPVPRepCars(const std::string& mapKey) const;

private:
    friend class eng::Service<GameDataLoader>;
    GameDataLoader() = default;

    using Fields = std::vector<std::string>;
    struct Section;
    static const std::vector<Section>& sections();

    void clear();
    void buildPVPRepCars();
    void readCarRow(const Fields& fields, const std::string& where);
    void readUpgradePriceRow(const Fields& fields, const std::string& where);
    void readPvpValueRow(const Fields& fields, const std::string& where);
    void readLevelRow(CarProperty property, const Fields& fields, const std::string& where);
    const std::vector<UpgradePrice_Config>* findPriceList(int priceClass) const;

    std::vector<std::string> m_carKeys;
    std::map<std::string, CarInfo_Config> m_carMap;
    std::vector<CarInfo_Config> m_cars;
    std::array<CarLevelTable, kCarPropertyCount> m_levelTables;
    std::map<int, std::vector<UpgradePrice_Config>> m_upgradePrices;
    std::map<std::string, pvpCarAttr> m_pvpCarAttrs;
    std::map<std::string, std::vector<std::string>> m_pvpRepCars;
    float m_totalDrawWeight = 0.0f;
    std::map<std::string, float> m_carWeightMap;
};
