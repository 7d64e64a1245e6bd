/*
 * Feeds car tables to the loader and checks what its queries return. Rows are built as text,
 * enciphered into a temporary search path and parsed by init, after which lookups, price sums and
 * weighted draws are compared with values worked out from the text. The loader is a single shared
 * instance, so each test reads its own table before asking anything. Bad rows and failed lookups
 * are also judged by their log lines, which name the table line or the missing key. When
 * SB_TEST_RESOURCES is defined, a final test holds the staged table to the limits the loader does
 * not enforce.
 */
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"

#include "platform/FileUtils.h"
#include "save/SaveRecords.h"
#include "scene/UpgradeRows.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

/// A complete "#CARS" row: every column has a plain default that `overrides` replace.
std::string carRow(const std::map<int, std::string>& overrides)
{
    // The position in this list is the column number, 0 to 24. Columns 6 to 15 hold level ranges
    // as min/max, 16 the price, 18 the shop and drive levels, and 22 the draw weight. All 25 must
    // be present, as a shorter row is skipped by the loader.
    std::vector<std::string> columns = {
        "car/name",  "1", "w1:yes/no", "0", "1", "1", "1/1", "1/1", "1/1", "1/1", "1/1", "1/1", "1/1",
        "1/1",       "1/1", "1/1",     "coin:100", "car/car.ccbi", "1/1", "0", "car.mp3", "Booth/Detail",
        "",          "1", "1",
    };
    for (const auto& [column, text] : overrides)
    {
        // The index is not checked, so override keys must lie between 0 and 24.
        columns[static_cast<size_t>(column)] = text;
    }
    std::string row;
    for (size_t i = 0; i < columns.size(); ++i)
    {
        // Fields are joined without quoting, so a comma inside an override would shift every
        // column after it.
        row += (i ? "," : "") + columns[i];
    }
    return row;
}

// Sets only the columns the catalogue tests vary: car("a", 5, "9") gives "a/aName", star 5, shop
// level 1 and weight 9. The default empty weight keeps a car out of the draw.
std::string car(const std::string& key, int star, const std::string& weight = "", int shopLevel = 1)
{
    return carRow({{0, key + "/" + key + "Name"}, {1, std::to_string(star)}, {18, std::to_string(shopLevel) + "/1"},
                   {22, weight}});
}

} // namespace

/// Writes the car table into a fresh search path, enciphered as the game ships it, and
/// collects the log lines.
class CarCatalogueTest : public testsupport::TempSearchPathTest
{
protected:
    /// Stores the lines as the enciphered table and reads it.
    bool load(const std::vector<std::string>& lines, const char* lineEnd = "\n")
    {
        writeEnciphered(GameDataLoader::kTablePath, testsupport::joinLines(lines, lineEnd));
        // init reads the table afresh, so the data left by an earlier test does not mix with this
        // one.
        return loader()->init();
    }

    static GameDataLoader* loader() { return GameDataLoader::getInstance(); }
};

TEST_F(CarCatalogueTest, RowsLandInTheSectionAboveThem)
{
    ASSERT_TRUE(load({
        "orphan,1,2",   // before any header: ignored
        "#CARS,,,",
        car("a", 1),
        ",ignored,row", // an empty first field neither ends the section nor adds a row
        car("b", 2),
        "#ENGINE",
        "1,12.5",
        "2,15",
        "1,99",         // the first row of a level wins
    }));
    EXPECT_EQ(loader()->getCarKeys(), (std::vector<std::string>{"a", "b"}));
    // The index counts accepted cars, not lines, so the ignored row between the two cars leaves no
    // gap.
    EXPECT_EQ(loader()->getCarConfig("b").index, 1);
    const CarLevelTable& engine = loader()->getLevelTable(CarProperty::Engine);
    ASSERT_EQ(engine.size(), 2u);
    EXPECT_FLOAT_EQ(engine.at(1).values[0], 12.5f);
    EXPECT_FLOAT_EQ(engine.at(2).values[0], 15.0f);
    EXPECT_FALSE(loader()->hasCar("orphan"));
}

TEST_F(CarCatalogueTest, CarRowFillsEveryField)
{
    // Nearly every column gets a value of its own, so a field read from a neighbouring column
    // shows up as a wrong number.
    ASSERT_TRUE(load({
        "#CARS",
        carRow({{0, "truck/truckName"},  {1, "4"},          {2, "wa:yes/no;wb:no/yes"}, {3, "0.5"},
                {4, "2.5"},              {5, "1.5"},        {6, "1.9/7.9"},              {7, "2/3"},
                {8, "3/4"},              {9, "4/5"},        {10, "5/6"},                 {11, "6/7"},
                {12, "7/8"},             {13, "8/9"},       {14, "9/10"},                {15, "10/11"},
                {16, "gem:30"},          {17, "car/truck.ccbi"}, {18, "3/5"},            {19, "1"},
                {20, "truck.mp3"},       {21, "Fast/Big*strong"}, {22, ""},              {23, "0"},
                {24, "0.75"}}),
    }));
    const CarInfo_Config c = loader()->getCarConfig("truck");
    EXPECT_EQ(c.nameKey, "truckName");
    EXPECT_EQ(c.star, 4);
    EXPECT_EQ(c.wheelSpec, "wa:yes/no;wb:no/yes");
    EXPECT_FLOAT_EQ(c.airTorqueFactor, 0.5f);
    // Column 4 feeds suspensionFactorB and column 5 suspensionFactorA, the reverse of their
    // letters.
    EXPECT_FLOAT_EQ(c.suspensionFactorB, 2.5f);
    EXPECT_FLOAT_EQ(c.suspensionFactorA, 1.5f);
    // Range columns 6..15 map to their properties; reals are truncated.
    const std::pair<CarProperty, LevelRange> ranges[] = {
        {CarProperty::MidAir, {1, 7}},    {CarProperty::Engine, {2, 3}},       {CarProperty::Tire, {3, 4}},
        {CarProperty::Suspension, {4, 5}}, {CarProperty::Power, {5, 6}},       {CarProperty::DownForce, {6, 7}},
        {CarProperty::WeightFactor, {7, 8}}, {CarProperty::FourWD, {8, 9}},    {CarProperty::Booster, {9, 10}},
        {CarProperty::GravityScale, {10, 11}},
    };
    for (const auto& [property, range] : ranges)
    {
        EXPECT_EQ(c.range(property).min, range.min) << carPropertyInfo(property).name;
        EXPECT_EQ(c.range(property).max, range.max) << carPropertyInfo(property).name;
    }
    EXPECT_TRUE(c.priceIsGem);
    EXPECT_EQ(c.price, 30);
    EXPECT_EQ(c.sceneFile, "car/truck.ccbi");
    // The ghost scene has no column of its own; its name is the scene file with "_1" put before
    // the extension.
    EXPECT_EQ(c.ghostSceneFile, "car/truck_1.ccbi");
    EXPECT_EQ(c.iconFile, "ui/car_icon/truck.png");
    // One column, "3/5", supplies both this level and the drive level.
    EXPECT_EQ(c.shopLevel, 3);
    EXPECT_EQ(c.driveLevel, 5);
    EXPECT_TRUE(c.boothStyle);
    EXPECT_EQ(c.soundFile, "sound/vorkantSound/truck.mp3");
    EXPECT_EQ(c.boothText, "Fast");
    // The table writes '*' where the text needs a comma, because a real comma would end the field.
    EXPECT_EQ(c.detailText, "Big,strong");
    // An empty weight field reads as 0 and does not make the row invalid.
    EXPECT_EQ(c.drawWeight, 0);
    EXPECT_FALSE(c.inShop);
    EXPECT_FLOAT_EQ(c.midAirFactor, 0.75f);
    EXPECT_EQ(c.index, 0);
}

TEST_F(CarCatalogueTest, PriceFieldReadsCurrencyAndAmount)
{
    // The currency is gem if the text before the colon contains "gem" anywhere, as "xgemx:1"
    // shows. Without a colon there is no amount and the price is 0.
    const struct
    {
        const char* field;
        bool isGem;
        int price;
    } cases[] = {{"gem:30", true, 30}, {"coin:500", false, 500}, {"xgemx:1", true, 1}, {"coin", false, 0}};
    std::vector<std::string> lines = {"#CARS"};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        lines.push_back(carRow({{0, "c" + std::to_string(i)}, {16, cases[i].field}}));
    }
    ASSERT_TRUE(load(lines));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const CarInfo_Config c = loader()->getCarConfig("c" + std::to_string(i));
        EXPECT_EQ(c.priceIsGem, cases[i].isGem) << cases[i].field;
        EXPECT_EQ(c.price, cases[i].price) << cases[i].field;
    }
}

TEST_F(CarCatalogueTest, EveryLevelSectionFillsItsOwnTable)
{
    std::vector<std::string> lines;
    for (const CarPropertyInfo& info : kCarProperties)
    {
        // Level = 10 + code, values 1.5 + code, 2.5 + code, 3.5 + code in columns 1..3.
        const int code = carPropertyCode(info.property);
        lines.push_back(info.levelSection);
        // For code 4 this writes "14,4.5,5.5,6.5". The level and values differ for each property,
        // so a row stored in another property's table is noticed.
        lines.push_back(std::to_string(10 + code) + "," + std::to_string(code) + ".5," + std::to_string(code + 1) +
                        ".5," + std::to_string(code + 2) + ".5");
    }
    // The table has no "#CARS" section, so the result of init is left unchecked; only the level
    // tables matter here.
    load(lines);
    for (const CarPropertyInfo& info : kCarProperties)
    {
        const int code = carPropertyCode(info.property);
        const CarLevelTable& table = loader()->getLevelTable(info.property);
        ASSERT_EQ(table.size(), 1u) << info.levelSection;
        const CarLevel_Config& row = table.begin()->second;
        EXPECT_EQ(row.level, 10 + code) << info.levelSection;
        for (int i = 0; i < 3; ++i)
        {
            const int column = info.valueColumns[static_cast<size_t>(i)];
            // Column n holds n - 1 + code plus a half. Slots past valueCount stay 0 and integer
            // tables lose the half: column 2 with code 4 gives 5.5, or 5 when read as an integer.
            const float expected =
                i >= info.valueCount ? 0.0f : info.integerValues ? float(column - 1 + code) : float(column - 1 + code) + 0.5f;
            EXPECT_FLOAT_EQ(row.values[static_cast<size_t>(i)], expected) << info.levelSection << " value " << i;
        }
    }
    // Spelled out for the two tables whose layout is easy to get wrong.
    EXPECT_FLOAT_EQ(loader()->findLevelConfig(CarProperty::MidAir, 14)->values[0], 5.5f); // column 2 first
    EXPECT_FLOAT_EQ(loader()->findLevelConfig(CarProperty::Power, 10)->values[0], 0.0f);  // "0.5" read by atoi
    // The only engine row is at 10 plus its code, so level 3 is absent and must give null and a
    // log line, not a neighbouring row.
    EXPECT_EQ(loader()->findLevelConfig(CarProperty::Engine, 3), nullptr);
    EXPECT_TRUE(m_log.saw("#ENGINE has no level 3"));
}

TEST_F(CarCatalogueTest, PriceListsGoByPositionPerClass)
{
    ASSERT_TRUE(load(
        {
            "#CARS",
            carRow({{0, "c"}, {1, "1"}, {7, "2/5"}, {10, "1/1"}}),
            "#UPGRADEPRICE",
            "3,coin:100,,gem:5",
            "9,coin:200,coin:7,",  // the level number is not what lookups use
            "1,coin:300",
        },
        "\r\n")); // the last empty cell must stay empty under CRLF
    // Each price column is the list for one class, and empty cells add no entry. That leaves three
    // prices for class 1 but one each for classes 2 and 3.
    EXPECT_EQ(loader()->getUpgradePriceCount(1), 3);
    EXPECT_EQ(loader()->getUpgradePriceCount(2), 1);
    EXPECT_EQ(loader()->getUpgradePriceCount(3), 1);
    const UpgradePrice_Config first = loader()->getUpgradePrice(1, 0);
    EXPECT_EQ(first.priceClass, 1);
    EXPECT_EQ(first.level, 3);
    EXPECT_FALSE(first.isGem);
    EXPECT_EQ(first.price, 100);
    EXPECT_EQ(loader()->getUpgradePrice(1, 1).level, 9);
    const UpgradePrice_Config gem = loader()->getUpgradePrice(3, 0);
    EXPECT_TRUE(gem.isGem);
    EXPECT_EQ(gem.price, 5);
    // The first row has no price for class 2, so its entry 0 comes from the second row.
    EXPECT_EQ(loader()->getUpgradePrice(2, 0).price, 7);

    EXPECT_EQ(loader()->getAllUpgradeCoins(1, 0), 0);
    // Sums the first n entries: 100 + 200 = 300 for two, and 600 with the third.
    EXPECT_EQ(loader()->getAllUpgradeCoins(1, 2), 300);
    EXPECT_EQ(loader()->getAllUpgradeCoins(1, 3), 600);
    // Checked before the lookups past the end below, which do write to the log.
    EXPECT_TRUE(m_log.lines().empty());
    // Past the end is a data error: logged, and it costs nothing rather than crashing.
    EXPECT_EQ(loader()->getUpgradePrice(1, 3).price, 0);
    EXPECT_EQ(loader()->getAllUpgradeCoins(1, 5), 600);
    EXPECT_TRUE(m_log.saw("no upgrade price 3 of class 1"));

    // Engine 2..5 of a star-1 car: level 3 pays entry 1 next; the maximum has no next price.
    const CarInfo_Config c = loader()->getCarConfig("c");
    UpgradePrice_Config next;
    // The entry is the current level minus the range's minimum, 3 - 2 = 1, in the list of the
    // class given by the car's star. That is the price of 200 for going from level 3 to 4.
    ASSERT_TRUE(loader()->getNextUpgradePrice(c, CarProperty::Engine, 3, next));
    EXPECT_EQ(next.price, 200);
    EXPECT_FALSE(loader()->getNextUpgradePrice(c, CarProperty::Engine, 5, next));
    // Power runs from 1 to 1, so level 1 is already the maximum.
    EXPECT_FALSE(loader()->getNextUpgradePrice(c, CarProperty::Power, 1, next));
    CarLevels levels{};
    for (const CarPropertyInfo& info : kCarProperties)
    {
        // Every property starts at its minimum and so contributes no cost; only the engine raised
        // below does.
        levels[static_cast<size_t>(carPropertyCode(info.property))] = c.range(info.property).min;
    }
    levels[static_cast<size_t>(carPropertyCode(CarProperty::Engine))] = 4;
    // Engine level 4 is two steps above the minimum of 2, costing 100 + 200.
    EXPECT_EQ(loader()->getUpgradeCoinsSpent(c, levels), 300);
}

TEST_F(CarCatalogueTest, DrawFollowsTheCumulativeWeightMap)
{
    ASSERT_TRUE(load({"#CARS", car("c", 1, "3"), car("a", 1, "1"), car("b", 1, "0")}));
    EXPECT_FLOAT_EQ(loader()->getTotalDrawWeight(), 4.0f);
    const std::map<std::string, float>& weights = loader()->getCarWeightMap();
    // The car of weight 0 is left out, so no draw can land on it.
    ASSERT_EQ(weights.size(), 2u);
    // The map is ordered by key, not by row, and holds running sums of weight over total: "a"
    // reaches 1/4 and "c" adds 3/4 to reach 1.
    EXPECT_FLOAT_EQ(weights.at("a"), 0.25f);
    EXPECT_FLOAT_EQ(weights.at("c"), 1.0f);
    // A car's own share, 3/4, and not the running sum stored in the map.
    EXPECT_FLOAT_EQ(loader()->getCarProbability("c"), 0.75f);
    EXPECT_FLOAT_EQ(loader()->getCarProbability("b"), 0.0f);

    // The car drawn is the first whose running sum is at least r, so exactly 0.25 still gives "a"
    // and 0.3 gives "c". A value above the last sum falls to the last car.
    const std::pair<float, const char*> draws[] = {{0.0f, "a"}, {0.25f, "a"}, {0.3f, "c"}, {0.999f, "c"}, {1.5f, "c"}};
    for (const auto& [r, key] : draws)
    {
        EXPECT_EQ(loader()->getCarKeyForDraw(r), key) << r;
    }

    srand48(7);
    int drawnA = 0;
    constexpr int kDraws = 4000;
    for (int i = 0; i < kDraws; ++i)
    {
        const std::string key = loader()->getRandomCarKey();
        ASSERT_TRUE(key == "a" || key == "c") << key;
        drawnA += key == "a";
    }
    // With 4000 draws the standard deviation of this share is about 0.007, so 0.03 allows more
    // than four deviations.
    EXPECT_NEAR(double(drawnA) / kDraws, 0.25, 0.03);
}

TEST_F(CarCatalogueTest, NothingToDrawWithoutWeights)
{
    // A weight of 0 and an empty weight count the same. The total is then 0, and the draw must
    // report no car instead of dividing by it.
    ASSERT_TRUE(load({"#CARS", car("a", 1, "0"), car("b", 1, "")}));
    EXPECT_TRUE(loader()->getCarWeightMap().empty());
    EXPECT_EQ(loader()->getRandomCarKey(), "");
    EXPECT_EQ(loader()->getCarKeyForDraw(0.0f), "");
}

TEST_F(CarCatalogueTest, SortsByStarThenLaterRowsFirst)
{
    ASSERT_TRUE(load({"#CARS", car("x", 3), car("y", 5), car("z", 3)}));
    // "x" and "z" share star 3, and the later row comes first among equals, so a stable sort by
    // star alone would give the wrong order.
    EXPECT_EQ(loader()->getAllCarKeyByStarDescending(), (std::vector<std::string>{"y", "z", "x"}));
    EXPECT_EQ(loader()->getAllCars().front().carKey, "y");
    // The key list keeps file order.
    EXPECT_EQ(loader()->getCarKeys().front(), "x");
}

TEST_F(CarCatalogueTest, UnlockedCarsCountShopLevelsUpToThePlayerLevel)
{
    ASSERT_TRUE(load({"#CARS", car("a", 1, "", 1), car("b", 1, "", 3), car("c", 1, "", 5)}));
    // A car counts once the player's level reaches its shop level, the equal case included. Level
    // 4 unlocks the cars at 1 and 3 but not the one at 5.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {3, 2}, {4, 2}, {5, 3}};
    for (const auto& [level, count] : cases)
    {
        EXPECT_EQ(loader()->getUnlockedCarNumByLevel(level), count) << level;
    }
}

TEST_F(CarCatalogueTest, ShortAndRepeatedRowsAreSkippedWithTheirLine)
{
    ASSERT_TRUE(load({
        "#CARS",
        car("a", 1, "2"),
        "short,1,2",
        car("a", 5, "9"),
        "#SUSPENSION",
        "1,0.5",
        "2,0.5,0.7",
        "#PVPVALUE",
        "bonuscar_3_1,1,2,3",
    }));
    EXPECT_EQ(loader()->getCarKeys(), (std::vector<std::string>{"a"}));
    // The first row for a key wins; the repeat with star 5 must not overwrite it.
    EXPECT_EQ(loader()->getCarConfig("a").star, 1);
    // The skipped repeat has weight 9, so a total of 11 would mean that it was counted before
    // being rejected.
    EXPECT_FLOAT_EQ(loader()->getTotalDrawWeight(), 2.0f);
    EXPECT_EQ(loader()->getLevelTable(CarProperty::Suspension).count(1), 0u);
    EXPECT_EQ(loader()->getLevelTable(CarProperty::Suspension).count(2), 1u);
    EXPECT_TRUE(m_log.saw("car_json/CarData.csv line 3: #CARS row has 3 fields, needs 25; skipped"));
    EXPECT_TRUE(m_log.saw("car_json/CarData.csv line 4: car \"a\" already read"));
    EXPECT_TRUE(m_log.saw("line 6: #SUSPENSION row has 2 fields, needs 3"));
    EXPECT_TRUE(m_log.saw("line 9: #PVPVALUE row has 4 fields, needs 7"));
}

TEST_F(CarCatalogueTest, NumbersBeyondTheirTypeReadAsZeroWithTheirLine)
{
    // An int ends at 2147483647 and a float near 3.4e38, and in C++ converting a real number
    // outside int's range to int is undefined. The loader therefore has to check each number first
    // and reads those that do not fit as 0.
    ASSERT_TRUE(load({
        "#CARS",
        carRow({{0, "big/big"},
                {1, "3000000000"},                 // star
                {3, "1e39"},                       // a float
                {6, "2147483647.9/-2147483648.5"}, // rotation: the ends of int, truncated
                {7, "1e10/20"},                    // engine
                {8, "-1e10/2.9"},                  // tire
                {9, "nan/inf"},                    // suspension
                {16, "coin:99999999999"},          // price
                {18, "2147483647/-2147483648"}}),  // shop and drive level: in range
        "#ENGINE",
        "1,1e39",
        "#POWER",
        "1,3000000000",
        "2,-2147483648",
    }));
    const CarInfo_Config c = loader()->getCarConfig("big");
    EXPECT_EQ(c.star, 0);
    EXPECT_EQ(c.airTorqueFactor, 0.0f);
    const std::pair<CarProperty, LevelRange> ranges[] = {
        {CarProperty::MidAir, {INT_MAX, INT_MIN}},
        {CarProperty::Engine, {0, 20}},
        {CarProperty::Tire, {0, 2}},
        {CarProperty::Suspension, {0, 0}},
    };
    for (const auto& [property, range] : ranges)
    {
        EXPECT_EQ(c.range(property).min, range.min) << carPropertyInfo(property).name;
        EXPECT_EQ(c.range(property).max, range.max) << carPropertyInfo(property).name;
    }
    EXPECT_EQ(c.price, 0);
    EXPECT_EQ(c.shopLevel, INT_MAX);
    EXPECT_EQ(c.driveLevel, INT_MIN);
    EXPECT_EQ(loader()->getLevelTable(CarProperty::Engine).at(1).values[0], 0.0f);
    EXPECT_EQ(loader()->getLevelTable(CarProperty::Power).at(1).values[0], 0.0f);
    // INT_MIN is a power of two in size, so a float holds it exactly and plain equality is fine.
    EXPECT_EQ(loader()->getLevelTable(CarProperty::Power).at(2).values[0], float(INT_MIN));

    EXPECT_TRUE(m_log.saw("car_json/CarData.csv line 2: \"1e10\" is not a number an int holds; read as 0"));
    EXPECT_TRUE(m_log.saw("line 2: \"99999999999\" is not a number an int holds"));
    EXPECT_TRUE(m_log.saw("line 2: \"inf\" is not a number an int holds"));
    EXPECT_TRUE(m_log.saw("line 2: \"1e39\" is not a number a float holds"));
    EXPECT_TRUE(m_log.saw("line 4: \"1e39\" is not a number a float holds"));
    EXPECT_TRUE(m_log.saw("line 6: \"3000000000\" is not a number an int holds"));
    EXPECT_FALSE(m_log.saw("2147483647")) << "the ends of the range are good numbers";
}

TEST_F(CarCatalogueTest, UpgradeSumsSaturateInsteadOfOverflowing)
{
    ASSERT_TRUE(load({
        "#CARS",
        carRow({{0, "rich/rich"}, {1, "1"}, {7, "-2000000000/2000000000"}, {16, "coin:2000000000"}}),
        "#UPGRADEPRICE",
        "1,coin:2000000000,gem:-2000000000",
        "2,coin:2000000000,gem:-2000000000",
    }));
    // The true sums are 4000000000 and -4000000000, both outside int, so they stop at the nearest
    // limit instead of wrapping to the other sign.
    EXPECT_EQ(loader()->getAllUpgradeCoins(1, 2), INT_MAX);
    EXPECT_EQ(loader()->getAllUpgradeCoins(2, 2), INT_MIN);

    const CarInfo_Config c = loader()->getCarConfig("rich");
    CarInfo_DB saved;
    saved.carKey = "rich";
    for (const CarPropertyInfo& info : kCarProperties)
    {
        // Puts every property at its minimum, so whatever is spent comes from the engine alone.
        saved.setLevel(info.property, c.range(info.property).min);
    }
    // The engine sits further above its minimum than an int spans: every step of the list.
    saved.setLevel(CarProperty::Engine, 2000000000);
    // The engine is 4000000000 steps above its minimum, a difference that itself overflows an int.
    // The list has only two entries, and their sum already reaches the limit.
    EXPECT_EQ(loader()->getUpgradeCoinsSpent(c, saved.getLevels()), INT_MAX);
    // Half of the purchase price plus the upgrades. 2000000000 + 2147483647 does not fit in an
    // int, so the sum has to be made in 64 bits before it is halved.
    EXPECT_EQ(sellPrice(c, saved), (2000000000 + int64_t(INT_MAX)) / 2);
    EXPECT_EQ(upgradeProgressText(c, saved), "2147483647/2147483647");
}

TEST_F(CarCatalogueTest, UnknownCarFallsBackToTheFirstCar)
{
    ASSERT_TRUE(load({"#CARS", car("first", 2), car("second", 3)}));
    loader()->getAllCarKeyByStarDescending(); // reordering must not change the fallback
    const CarInfo_Config c = loader()->getCarConfig("nope");
    // First means first in the file; by star the fallback would be "second".
    EXPECT_EQ(c.carKey, "first");
    EXPECT_TRUE(m_log.saw("no car \"nope\"; using \"first\""));
    // findCarConfig makes no substitution, so it is the call to use when the caller must know
    // whether the car exists.
    EXPECT_EQ(loader()->findCarConfig("nope"), nullptr);
}

TEST_F(CarCatalogueTest, MissingTableGivesAnEmptyCatalogue)
{
    // A good table is loaded first so that the failed init has cars, weights and prices to clear.
    ASSERT_TRUE(load({"#CARS", car("a", 1, "1"), "#UPGRADEPRICE", "1,coin:5"}));
    fs::remove_all(m_dir / "decode");
    EXPECT_FALSE(loader()->init());
    EXPECT_EQ(loader()->getCarCount(), 0u);
    EXPECT_EQ(loader()->getUpgradePriceCount(1), 0);
    // With no cars there is nothing to fall back on, so even a key that was valid before gives a
    // blank configuration.
    EXPECT_EQ(loader()->getCarConfig("a").carKey, "");
    EXPECT_EQ(loader()->getRandomCarKey(), "");
    EXPECT_EQ(loader()->getUnlockedCarNumByLevel(99), 0);
    EXPECT_TRUE(m_log.saw("car_json/CarData.csv is missing or empty"));
}

TEST_F(CarCatalogueTest, HeadToHeadBonusesAndCars)
{
    // Lines end in CRLF, so the last field is followed by a carriage return and must still read as
    // 5.
    ASSERT_TRUE(load({"#CARS", car("a", 1), "#PVPVALUE", "bonuscar_3_1,0.5,1,2,3,4,5"}, "\r\n"));
    const pvpCarAttr attr = loader()->getPvpCarAttr("bonuscar_3_1");
    EXPECT_EQ(attr.carKey, "bonuscar_3_1");
    EXPECT_FLOAT_EQ(attr.value, 0.5f);
    // After the key and the real value, the columns run engine, tire, suspension, power, midAir.
    EXPECT_EQ(attr.engine, 1);
    EXPECT_EQ(attr.tire, 2);
    EXPECT_EQ(attr.suspension, 3);
    EXPECT_EQ(attr.power, 4);
    EXPECT_EQ(attr.midAir, 5);
    // A known car without a "#PVPVALUE" row gives a blank record with zero bonuses.
    const pvpCarAttr none = loader()->getPvpCarAttr("a");
    EXPECT_EQ(none.carKey, "");
    EXPECT_EQ(none.engine + none.tire + none.suspension + none.power + none.midAir, 0);

    for (const char* key : {"bonuscar_3_1", "bonuscar_4_3", "bonuscar_4_4", "bonuscar_5_3"})
    {
        // Three of these keys are not in the loaded table, so the answer depends on the key alone
        // and not on what was read.
        EXPECT_TRUE(GameDataLoader::isPVPLuckyCar(key)) << key;
    }
    EXPECT_FALSE(GameDataLoader::isPVPLuckyCar("bonuscar_3_2"));
    // These cars are absent from the table loaded above; the lists are returned without checking
    // that the cars exist, which the staged-table test does for them.
    EXPECT_EQ(loader()->getPVPRepCars("pvpMap3"), (std::vector<std::string>{"drawcar_3_33", "drawcar_3_19"}));
    EXPECT_EQ(loader()->getPVPRepCars("pvpMap5").size(), 5u);
    EXPECT_TRUE(loader()->getPVPRepCars("map1").empty());
}

#ifdef SB_TEST_RESOURCES
/// The table the game ships must satisfy what the loader leaves unchecked: price lists long
/// enough for every upgrade, a level row for every level a car can reach.
TEST(ShippedCarTable, CoversEveryReachableLevelAndUpgrade)
{
    GameDataLoader* loader = GameDataLoader::getInstance();
    bool loaded = false;
    {
        // The search path is needed only while the table is read; the loader keeps the parsed data
        // after this block ends.
        const testsupport::ScopedSearchPaths staged({SB_TEST_RESOURCES});
        // The file is looked up under its enciphered name first, so init is not called when there
        // is no table.
        loaded = eng::FileUtils::getInstance()->isFileExist(GameUtil::encryptedResourceName(GameDataLoader::kTablePath)) &&
                 loader->init();
    }
    if (!loaded)
    {
        GTEST_SKIP() << "no staged car table in " << SB_TEST_RESOURCES;
    }
    for (const CarInfo_Config& car : loader->getAllCars())
    {
        for (const CarPropertyInfo& info : kCarProperties)
        {
            const LevelRange& range = car.range(info.property);
            EXPECT_LE(range.min, range.max) << car.carKey << " " << info.name;
            if (isUpgradable(info.property))
            {
                // Going from min to max takes max - min purchases, so a range of 2 to 5 needs at
                // least three prices in the list of the car's star.
                EXPECT_GE(loader->getUpgradePriceCount(car.star), range.max - range.min)
                    << car.carKey << " " << info.name;
            }
            const CarLevelTable& table = loader->getLevelTable(info.property);
            // Both ends are included, and properties that cannot be upgraded are checked too, as
            // their levels are looked up in the same tables.
            for (int level = range.min; level <= range.max; ++level)
            {
                EXPECT_TRUE(table.count(level)) << car.carKey << " " << info.levelSection << " level " << level;
            }
        }
    }
    if (!loader->getCarWeightMap().empty())
    {
        // The last running sum covers all weights and should be 1; the tolerance allows for float
        // rounding. The check for an empty map matters because rbegin has no element to read
        // there.
        EXPECT_NEAR(loader->getCarWeightMap().rbegin()->second, 1.0f, 1e-4f);
    }
    for (int map = 1; map <= 5; ++map)
    {
        for (const std::string& key : loader->getPVPRepCars("pvpMap" + std::to_string(map)))
        {
            EXPECT_TRUE(loader->hasCar(key)) << key;
        }
    }
}
#endif
