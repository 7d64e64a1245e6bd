/*
 * Reads the sectioned car table into memory and answers questions about cars, upgrade prices,
 * per-level values, the random draw and head-to-head data. `init` loads the lines and
 * `initFromLines` clears the old data, sends each row to the reader its section names, then builds
 * the draw table from the finished car list. Cars are held three ways: `m_carKeys` in file order,
 * `m_carMap` for lookup by key, and `m_cars` for counting and sorting. Pointers and references
 * handed out by the lookups point into these containers, so they must not be kept across another
 * load.
 */
#include "data/GameDataLoader.h"

#include "data/Saturate.h"

#include "data/GameUtil.h"
#include "data/SectionedTable.h"

#include "base/Log.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <utility>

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

/// The text before and after the first `separator` (the whole text and "" without one).
std::pair<std::string, std::string> splitFirst(const std::string& text, char separator)
{
    const size_t at = text.find(separator);
    if (at == std::string::npos)
    {
        return {text, std::string()};
    }
    return {text.substr(0, at), text.substr(at + 1)};
}

// Leaves the text as it is when `what` does not occur.
void replaceFirst(std::string& text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos)
    {
        text.replace(at, what.size(), with);
    }
}

/// "min/max", both halves read as reals and truncated.
LevelRange readRange(const std::string& field, const std::string& where)
{
    const auto [low, high] = splitFirst(field, '/');
    return LevelRange{SectionedTable::toTruncatedInt(low, where),
                      SectionedTable::toTruncatedInt(high, where)};
}

// `readCarRow` reads up to `fields[24]` and `readPvpValueRow` up to `fields[6]`; reading a further
// column there means raising the count here.
constexpr size_t kCarFields = 25;
constexpr size_t kPvpValueFields = 7;
constexpr int kPriceClassCount = 6;

} // namespace

/// One section of the table: its header, the fields a row needs, and who reads a row.
struct GameDataLoader::Section
{
    std::string name;
    // The readers index their fields without checking, so this must exceed the highest index the
    // reader uses.
    size_t minFields;
    // Takes the loader as an argument because the section list is static and belongs to no single
    // instance.
    std::function<void(GameDataLoader&, const Fields&, const std::string&)> read;
};

// Built on the first call and shared afterwards: three fixed sections, then one per car property
// taken from `kCarProperties`, so a per-level table is described there and not here.
const std::vector<GameDataLoader::Section>& GameDataLoader::sections()
{
    static const std::vector<Section> s_sections = [] {
        std::vector<Section> list = {
            {"#CARS", kCarFields, &GameDataLoader::readCarRow},
            {"#UPGRADEPRICE", 1, &GameDataLoader::readUpgradePriceRow},
            {"#PVPVALUE", kPvpValueFields, &GameDataLoader::readPvpValueRow},
        };
        for (const CarPropertyInfo& info : kCarProperties)
        {
            // Entries of `valueColumns` past `valueCount` are filler zeros and are left out.
            const auto last = info.valueColumns.begin() + info.valueCount;
            // The columns need not ascend, hence the maximum: rotation has {2, 1, 3}, so 3 + 1 = 4
            // fields; power has {1}, so 2.
            const size_t needed = static_cast<size_t>(*std::max_element(info.valueColumns.begin(), last)) + 1;
            const CarProperty property = info.property;
            list.push_back({info.levelSection, needed,
                            [property](GameDataLoader& loader, const Fields& fields, const std::string& where) {
                                loader.readLevelRow(property, fields, where);
                            }});
        }
        return list;
    }();
    return s_sections;
}

bool GameDataLoader::init()
{
    const std::vector<std::string> lines = GameUtil::loadFile(kTablePath, true);
    if (lines.empty())
    {
        eng::log("GameDataLoader: %s is missing or empty; the car catalogue is empty", kTablePath);
    }
    // Also runs with no lines, which empties the tables of an earlier load and returns false.
    return initFromLines(lines, kTablePath);
}

bool GameDataLoader::initFromLines(const std::vector<std::string>& lines, const std::string& source)
{
    // Must come first: the row readers append or keep the first entry of a key, so old data would
    // otherwise survive a reload. It also empties `m_pvpRepCars`, which is why that is filled
    // after it.
    clear();
    buildPVPRepCars();

    SectionedTable::readCheckedRows(lines, sections(), source, "GameDataLoader",
                                    [this](const Section& section, const TableRow& row, const std::string& where) {
                                        section.read(*this, row.fields, where);
                                    });

    // Needs the total draw weight, which is complete once the last car row is read.
    initCarWeightMap();
    // Judged by the cars alone; missing price or level sections do not make it false.
    return !m_carKeys.empty();
}

void GameDataLoader::clear()
{
    m_carKeys.clear();
    m_carMap.clear();
    m_cars.clear();
    for (CarLevelTable& table : m_levelTables)
    {
        table.clear();
    }
    m_upgradePrices.clear();
    m_pvpCarAttrs.clear();
    m_pvpRepCars.clear();
    m_totalDrawWeight = 0.0f;
    m_carWeightMap.clear();
}

void GameDataLoader::buildPVPRepCars()
{
    // These lists are fixed in code, not read from the table, and the keys are not checked against
    // the car rows.
    m_pvpRepCars = {
        {"pvpMap1", {"drawcar_3_29"}},
        {"pvpMap2", {"drawcar_3_35"}},
        {"pvpMap3", {"drawcar_3_33", "drawcar_3_19"}},
        {"pvpMap4", {"drawcar_3_41", "drawcar_3_32", "drawcar_3_21"}},
        {"pvpMap5", {"drawcar_3_39", "drawcar_3_36", "drawcar_3_37", "drawcar_3_40", "drawcar_3_28"}},
    };
}

// ---- rows ----

void GameDataLoader::readCarRow(const Fields& fields, const std::string& where)
{
    CarInfo_Config car;
    std::tie(car.carKey, car.nameKey) = splitFirst(fields[0], '/');
    if (m_carMap.count(car.carKey))
    {
        // A second row of a key would list the car twice while the map keeps the first.
        eng::log("GameDataLoader: %s: car \"%s\" already read; row skipped", where.c_str(), car.carKey.c_str());
        return;
    }
    car.star = toInt(fields[1], where);
    car.wheelSpec = fields[2];
    car.airTorqueFactor = toFloat(fields[3], where);
    car.suspensionFactorB = toFloat(fields[4], where);
    car.suspensionFactorA = toFloat(fields[5], where);
    for (const CarPropertyInfo& info : kCarProperties)
    {
        // The ten ranges fill fields 6 to 15, in the column order given by `kCarProperties` rather
        // than in property code order.
        car.range(info.property) = readRange(fields[static_cast<size_t>(info.rangeColumn)], where);
    }
    // A cell such as "gem:50" sets the gem flag and gives 50; without "gem" in it the price is in
    // coins. The amount is whatever follows the first colon.
    car.priceIsGem = fields[16].find("gem") != std::string::npos;
    car.price = toInt(splitFirst(fields[16], ':').second, where);

    car.sceneFile = fields[17];
    // From "car/truck.ccbi" come the ghost scene "car/truck_1.ccbi" and the icon
    // "ui/car_icon/truck.png".
    car.ghostSceneFile = car.sceneFile;
    replaceFirst(car.ghostSceneFile, ".ccbi", "_1.ccbi");
    car.iconFile = car.sceneFile;
    // Replaces the first three characters whatever they are, so the icon path relies on the scene
    // path starting with "car".
    car.iconFile.replace(0, std::min<size_t>(3, car.iconFile.size()), "ui/car_icon");
    replaceFirst(car.iconFile, ".ccbi", ".png");

    const auto [shopLevel, driveLevel] = splitFirst(fields[18], '/');
    car.shopLevel = toInt(shopLevel, where);
    car.driveLevel = toInt(driveLevel, where);
    car.boothStyle = toInt(fields[19], where) == 1;
    car.soundFile = "sound/vorkantSound/" + fields[20];
    std::tie(car.boothText, car.detailText) = splitFirst(fields[21], '/');
    // An asterisk stands for a comma in the detail text; the booth text keeps its asterisks.
    std::replace(car.detailText.begin(), car.detailText.end(), '*', ',');
    car.drawWeight = toInt(fields[22], where);
    car.inShop = toInt(fields[23], where) == 1;
    car.midAirFactor = toFloat(fields[24], where);
    // Taken before the key is added, so the first car gets 0; skipped duplicates use up no number.
    car.index = static_cast<int>(m_carKeys.size());

    // Uses the same cut as `initCarWeightMap`: cars of weight 0 or less count neither in the total
    // nor in the draw.
    if (car.drawWeight >= 1)
    {
        m_totalDrawWeight += static_cast<float>(car.drawWeight);
    }
    m_carKeys.push_back(car.carKey);
    m_carMap.emplace(car.carKey, car);
    // The move comes last because the lines above still read `car`. The map and the vector hold
    // separate copies, so changing one does not change the other.
    m_cars.push_back(std::move(car));
}

void GameDataLoader::readLevelRow(CarProperty property, const Fields& fields, const std::string& where)
{
    const CarPropertyInfo& info = carPropertyInfo(property);
    CarLevel_Config row;
    row.level = toInt(fields[0], where);
    for (int i = 0; i < info.valueCount; ++i)
    {
        // `valueColumns` puts the cells into stored order: a rotation row 3, 90, 360, 0.2 is level
        // 3 with the values 360, 90, 0.2.
        const std::string& field = fields[static_cast<size_t>(info.valueColumns[static_cast<size_t>(i)])];
        row.values[static_cast<size_t>(i)] =
            info.integerValues ? static_cast<float>(toInt(field, where)) : toFloat(field, where);
    }
    // `emplace` keeps the first row of a level; a later row with the same level is ignored.
    m_levelTables[static_cast<size_t>(carPropertyCode(property))].emplace(row.level, row);
}

void GameDataLoader::readUpgradePriceRow(const Fields& fields, const std::string& where)
{
    const int level = toInt(fields[0], where);
    // The section's minimum of one field keeps the unsigned subtraction from wrapping. Column
    // numbers double as price classes: a row of four fields serves classes 1 to 3, and columns
    // past 6 are ignored.
    const size_t lastColumn = std::min<size_t>(kPriceClassCount, fields.size() - 1);
    for (size_t column = 1; column <= lastColumn; ++column)
    {
        const std::string& cell = fields[column];
        if (cell.empty())
        {
            // Leaves no gap in the class's list, so position and level can differ: with level 1
            // empty and level 2 filled, position 0 holds level 2.
            continue;
        }
        UpgradePrice_Config price;
        price.priceClass = static_cast<int>(column);
        price.level = level;
        price.isGem = cell.find("gem") != std::string::npos;
        price.price = toInt(splitFirst(cell, ':').second, where);
        m_upgradePrices[price.priceClass].push_back(price);
    }
}

void GameDataLoader::readPvpValueRow(const Fields& fields, const std::string& where)
{
    pvpCarAttr attr;
    attr.carKey = fields[0];
    attr.value = toFloat(fields[1], where);
    attr.engine = toInt(fields[2], where);
    attr.tire = toInt(fields[3], where);
    attr.suspension = toInt(fields[4], where);
    attr.power = toInt(fields[5], where);
    attr.midAir = toInt(fields[6], where);
    m_pvpCarAttrs.emplace(attr.carKey, attr);
}

// ---- cars ----

const CarInfo_Config* GameDataLoader::findCarConfig(const std::string& carKey) const
{
    const auto it = m_carMap.find(carKey);
    return it == m_carMap.end() ? nullptr : &it->second;
}

CarInfo_Config GameDataLoader::getCarConfig(const std::string& carKey) const
{
    if (const CarInfo_Config* car = findCarConfig(carKey))
    {
        return *car;
    }
    if (m_carKeys.empty())
    {
        eng::log("GameDataLoader: no car \"%s\" (the catalogue is empty)", carKey.c_str());
        return CarInfo_Config();
    }
    eng::log("GameDataLoader: no car \"%s\"; using \"%s\"", carKey.c_str(), m_carKeys.front().c_str());
    // `at` finds the key because `readCarRow` adds to `m_carKeys` and `m_carMap` together.
    return m_carMap.at(m_carKeys.front());
}

// Sorts `m_cars` in place, so that vector is not reliably in file order; `m_carKeys` is. The index
// breaks ties, later rows first, which also makes the result independent of the order before the
// sort: stars 3, 5, 3 at indexes 0, 1, 2 come out as 1, 2, 0.
std::vector<std::string> GameDataLoader::getAllCarKeyByStarDescending()
{
    std::sort(m_cars.begin(), m_cars.end(), [](const CarInfo_Config& a, const CarInfo_Config& b) {
        return a.star != b.star ? a.star > b.star : a.index > b.index;
    });
    std::vector<std::string> keys;
    keys.reserve(m_cars.size());
    for (const CarInfo_Config& car : m_cars)
    {
        keys.push_back(car.carKey);
    }
    return keys;
}

int GameDataLoader::getUnlockedCarNumByLevel(int playerLevel) const
{
    // Looks at the level alone; a car that is not offered in the shop is counted as well.
    return static_cast<int>(std::count_if(m_cars.begin(), m_cars.end(),
                                          [playerLevel](const CarInfo_Config& car) { return car.shopLevel <= playerLevel; }));
}

// ---- upgrade prices ----

const std::vector<UpgradePrice_Config>* GameDataLoader::findPriceList(int priceClass) const
{
    const auto it = m_upgradePrices.find(priceClass);
    return it == m_upgradePrices.end() ? nullptr : &it->second;
}

int GameDataLoader::getUpgradePriceCount(int priceClass) const
{
    const std::vector<UpgradePrice_Config>* list = findPriceList(priceClass);
    return list ? static_cast<int>(list->size()) : 0;
}

// `k` is a position counted from 0 in the class's list, not a level number. Outside the list it
// logs and returns price 0 with the asked class filled in.
UpgradePrice_Config GameDataLoader::getUpgradePrice(int priceClass, int k) const
{
    const std::vector<UpgradePrice_Config>* list = findPriceList(priceClass);
    if (!list || k < 0 || static_cast<size_t>(k) >= list->size())
    {
        eng::log("GameDataLoader: no upgrade price %d of class %d (the class lists %d)", k, priceClass,
                 getUpgradePriceCount(priceClass));
        UpgradePrice_Config none;
        none.priceClass = priceClass;
        return none;
    }
    return (*list)[static_cast<size_t>(k)];
}

int GameDataLoader::getAllUpgradeCoins(int priceClass, int n) const
{
    if (n < 1)
    {
        return 0;
    }
    const int count = getUpgradePriceCount(priceClass);
    if (n > count)
    {
        eng::log("GameDataLoader: %d upgrades asked of class %d, which lists %d", n, priceClass, count);
        // An unknown class has count 0, so `n` becomes 0 and the loop below never touches the null
        // list.
        n = count;
    }
    // Summed in 64 bits so that many large prices cannot overflow before the result is brought
    // back to int. Prices 100, 200, 400 with `n` = 2 give 300.
    int64_t total = 0;
    const std::vector<UpgradePrice_Config>* list = findPriceList(priceClass);
    for (int k = 0; k < n; ++k)
    {
        total += (*list)[static_cast<size_t>(k)].price;
    }
    return saturate(total);
}

// False when the property cannot be upgraded or is at its maximum; `out` is then left untouched.
bool GameDataLoader::getNextUpgradePrice(const CarInfo_Config& car, CarProperty property, int level,
                                         UpgradePrice_Config& out) const
{
    if (!isUpgradable(property) || level >= car.range(property).max)
    {
        return false;
    }
    // The list position is the number of upgrades already made: with a range of 2 to 8, level 5
    // asks for position 3. Subtracting in 64 bits avoids overflow.
    out = getUpgradePrice(car.star, saturate(int64_t(level) - car.range(property).min));
    return true;
}

int GameDataLoader::getUpgradeCoinsSpent(const CarInfo_Config& car, const CarLevels& levels) const
{
    int64_t total = 0;
    for (int code = 0; code < kUpgradablePropertyCount; ++code)
    {
        const CarProperty property = static_cast<CarProperty>(code);
        // A new car starts at `min`, so levels above it are paid upgrades: `min` 2 and level 5
        // cost the first three prices of the car's star class. A level at or below `min` adds
        // nothing.
        const int64_t upgrades = int64_t(levels[static_cast<size_t>(code)]) - car.range(property).min;
        total += getAllUpgradeCoins(car.star, saturate(upgrades));
    }
    return saturate(total);
}

// ---- random draw ----

float GameDataLoader::getCarProbability(const std::string& carKey) const
{
    const CarInfo_Config* car = findCarConfig(carKey);
    // Also guards the division when no car has a positive weight.
    if (!car || m_totalDrawWeight <= 0.0f)
    {
        return 0.0f;
    }
    return static_cast<float>(car->drawWeight) / m_totalDrawWeight;
}

// Stores running sums of the draw chances. Weights 1, 0 and 3 for cars a, b and c total 4, giving
// a 0.25 and c 1.0, with b absent. `getCarKeyForDraw` relies on the sums rising along its walk, so
// `m_carMap` and `m_carWeightMap` must iterate in the same order.
void GameDataLoader::initCarWeightMap()
{
    m_carWeightMap.clear();
    float sum = 0.0f;
    for (const auto& [key, car] : m_carMap)
    {
        if (car.drawWeight > 0)
        {
            sum += getCarProbability(key);
            m_carWeightMap[key] = sum;
        }
    }
}

std::string GameDataLoader::getRandomCarKey() const
{
    // An empty key is the answer when nothing can be drawn, so callers have to allow for it.
    if (m_carWeightMap.empty())
    {
        eng::log("GameDataLoader: no car can be drawn");
        return std::string();
    }
    return getCarKeyForDraw(GameUtil::randomNumber(0.0f, 1.0f));
}

std::string GameDataLoader::getCarKeyForDraw(float r) const
{
    for (const auto& [key, cumulative] : m_carWeightMap)
    {
        // The first sum that reaches `r` wins, so each car owns a stretch as wide as its chance.
        // With sums a 0.25 and c 1.0, 0.25 still gives a and 0.3 gives c.
        if (cumulative >= r)
        {
            return key;
        }
    }
    // The float sums can end a hair below 1; the draw was paid for, so it still gives a car.
    return m_carWeightMap.empty() ? std::string() : m_carWeightMap.rbegin()->first;
}

// ---- per-level tables ----

const CarLevelTable& GameDataLoader::getLevelTable(CarProperty property) const
{
    return m_levelTables[static_cast<size_t>(carPropertyCode(property))];
}

// Needs the exact level; there is no fallback to a neighbouring one, so callers must handle null.
const CarLevel_Config* GameDataLoader::findLevelConfig(CarProperty property, int level) const
{
    const CarLevelTable& table = getLevelTable(property);
    const auto it = table.find(level);
    if (it == table.end())
    {
        eng::log("GameDataLoader: %s has no level %d", carPropertyInfo(property).levelSection, level);
        return nullptr;
    }
    return &it->second;
}

// ---- head-to-head ----

pvpCarAttr GameDataLoader::getPvpCarAttr(const std::string& carKey) const
{
    const auto it = m_pvpCarAttrs.find(carKey);
    // Without a row the attributes are all 0 and `carKey` is empty, which tells this apart from a
    // row of zeros.
    return it == m_pvpCarAttrs.end() ? pvpCarAttr() : it->second;
}

bool GameDataLoader::isPVPLuckyCar(const std::string& carKey)
{
    static const char* const kLuckyCars[] = {"bonuscar_3_1", "bonuscar_4_3", "bonuscar_4_4", "bonuscar_5_3"};
    return std::any_of(std::begin(kLuckyCars), std::end(kLuckyCars),
                       [&carKey](const char* lucky) { return carKey == lucky; });
}

const std::vector<std::string>& GameDataLoader::getPVPRepCars(const std::string& mapKey) const
{
    // Static because the function returns a reference, which must stay valid after an unknown map
    // key.
    static const std::vector<std::string> s_none;
    const auto it = m_pvpRepCars.find(mapKey);
    return it == m_pvpRepCars.end() ? s_none : it->second;
}
