/*
 * Feeds small hand-written map tables to the MapInfoLoader singleton and checks what its look-ups
 * then return. Each fixture test prepares the files and runs init() before it queries, since the
 * loader is shared and would otherwise answer from whatever was loaded last. Rows and look-ups the
 * loader turns down are checked through the collected log as well as through the returned values.
 * The final test, built only when SB_TEST_RESOURCES is defined, loads the staged tables instead
 * and checks the map table against the car catalogue.
 */
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"

#include "platform/FileUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

/// Writes the map table into a fresh search path, enciphered as the game ships it, and
/// collects the log lines.
class MapCatalogueTest : public testsupport::TempSearchPathTest
{
protected:
    // Returns the result of init(), so a test can assert that the table was accepted. The file has
    // to be written before init() reads it. Passing "\r\n" as lineEnd checks that no carriage
    // return sticks to a row's last column.
    bool load(const std::vector<std::string>& lines, const char* lineEnd = "\n")
    {
        writeEnciphered(MapInfoLoader::kTablePath, testsupport::joinLines(lines, lineEnd));
        return loader()->init();
    }

    static MapInfoLoader* loader() { return MapInfoLoader::getInstance(); }
};

namespace
{
// Builds a full row of ten columns, the number #MAPINFOS requires. For example, mapRow("map3",
// "challenge") gives "map3,map3Name,challenge,2,1.5,desert,3,5,800,7". The fixed tail is compared
// field by field in the first test, so changing a number here means changing it there.
std::string mapRow(const std::string& key, const std::string& mode)
{
    return key + "," + key + "Name," + mode + ",2,1.5,desert,3,5,800,7";
}
} // namespace

// Indices count within one mode, not over the table: map3 is the sixth map row but has index 2
// among the challenge maps.
TEST_F(MapCatalogueTest, MapsGoToTheListOfTheirMode)
{
    ASSERT_TRUE(load({
        "#MAPINFOS",
        mapRow("map1", "challenge"),
        mapRow("endless1", "endless"),
        mapRow("pvpMap1", "pvp"),
        mapRow("map2", "Pvp"), // mode texts are exact: this is a challenge map
        mapRow("eventMap10", "event"),
        mapRow("map3", "challenge"),
    }));
    const struct
    {
        MAPTYPE type;
        std::vector<std::string> keys;
    } lists[] = {
        {MAPTYPE::Challenge, {"map1", "map2", "map3"}},
        {MAPTYPE::Endless, {"endless1"}},
        {MAPTYPE::Event, {"eventMap10"}},
        {MAPTYPE::Pvp, {"pvpMap1"}},
    };
    for (const auto& list : lists)
    {
        ASSERT_EQ(loader()->getMapCount(list.type), int(list.keys.size())) << mapTypeCode(list.type);
        for (size_t i = 0; i < list.keys.size(); ++i)
        {
            EXPECT_EQ(loader()->getMapKeyByIndex(int(i), list.type), list.keys[i]);
            EXPECT_EQ(loader()->getMapIndexByKey(list.keys[i], list.type), int(i));
        }
        // One past the end is answered with an empty key, as are a negative index and a mode value
        // without a list below.
        EXPECT_EQ(loader()->getMapKeyByIndex(int(list.keys.size()), list.type), "");
    }
    EXPECT_EQ(loader()->getMapType("map2"), MAPTYPE::Challenge);
    EXPECT_EQ(loader()->getMapType("pvpMap1"), MAPTYPE::Pvp);
    // The map exists, but in another mode's list, so the look-up by mode does not find it.
    EXPECT_EQ(loader()->getMapIndexByKey("endless1", MAPTYPE::Challenge), -1);
    EXPECT_EQ(loader()->getMapKeyByIndex(0, static_cast<MAPTYPE>(7)), "");
    EXPECT_EQ(loader()->getMapKeyByIndex(-1, MAPTYPE::Challenge), "");

    const MapInfo map = loader()->getMapInfoByKey("map3");
    EXPECT_EQ(map.mapNameKey, "map3Name");
    EXPECT_EQ(map.carCount, 2);
    EXPECT_FLOAT_EQ(map.mapFactor, 1.5f);
    EXPECT_EQ(map.mapText, "desert");
    EXPECT_EQ(map.unlockLevel, 3);
    EXPECT_EQ(map.energyCost, 5);
    EXPECT_EQ(map.unlockCost, 800);
    EXPECT_EQ(map.mapValue, 7);
}

TEST_F(MapCatalogueTest, StarsNeedAScoreAboveTheirThreshold)
{
    // Each star column holds five parts split by slashes: value, score threshold, experience, gems
    // and reward car. The first star ends in a slash, so its car key is empty.
    ASSERT_TRUE(load({
        "#MAPINFOS",
        mapRow("map1", "challenge"),
        "#MAPSTARSCORE",
        "map1,0.5/100/10/1/,0.5/200/20/2/carB,0.5/300/30/3/carC",
    }));
    // A threshold must be exceeded, not just met: a score of 100 still earns no star, while 101
    // earns the first.
    const std::pair<int, int> cases[] = {{0, 0}, {100, 0}, {101, 1}, {200, 1}, {201, 2}, {300, 2}, {301, 3}};
    for (const auto& [score, stars] : cases)
    {
        EXPECT_EQ(loader()->getMapStarByScore("map1", score), stars) << score;
    }
    // Stars are numbered from 1 in these look-ups, so 0 and 4 lie outside the range and give zeros
    // and no car. The stars array counts from 0, which makes stars[2] the third star.
    const std::tuple<int, int, int, const char*> rewards[] = {
        {0, 0, 0, ""}, {1, 10, 1, ""}, {2, 20, 2, "carB"}, {3, 30, 3, "carC"}, {4, 0, 0, ""}};
    for (const auto& [star, exp, gem, car] : rewards)
    {
        EXPECT_EQ(loader()->getMapEXPByStar("map1", star), exp) << star;
        EXPECT_EQ(loader()->getMapGEMByStar("map1", star), gem) << star;
        EXPECT_EQ(loader()->getMapRewardCarKeyByStar("map1", star), car) << star;
    }
    EXPECT_FLOAT_EQ(loader()->getMapStarScoreByKey("map1").stars[2].value, 0.5f);
    // A map without stars reaches none, however high the score.
    EXPECT_EQ(loader()->getMapStarByScore("nostars", 1000), 0);
    EXPECT_TRUE(m_log.saw("no stars for map \"nostars\""));
}

TEST_F(MapCatalogueTest, QuestCarsDrawWithTheStarChanceFromTheWeightedList)
{
    ASSERT_TRUE(load(
        {
            "#MAPINFOS",
            mapRow("map1", "challenge"),
            "#MAPQUESTCAR",
            "map1,0,1.0,0.5,param1", // last column stays a clean key under CRLF
            "map2,1.0,1.0,1.0,missing",
            "#QUESTREWARDPARAM",
            "param1,b:3//a:1",
        },
        "\r\n"));
    const QuestRewardParam* param = loader()->findQuestRewardParam("param1");
    ASSERT_NE(param, nullptr);
    EXPECT_FLOAT_EQ(param->totalWeight, 4.0f);
    EXPECT_EQ(param->carWeights.size(), 2u);
    // The weights 3 and 1 add up to 4. Although b is written first, a is drawn first and takes r
    // below 1/4; b takes the rest up to, but not including, 1.0, where nothing is drawn.
    const std::pair<float, const char*> draws[] = {{0.0f, "a"}, {0.249f, "a"}, {0.25f, "b"}, {0.999f, "b"}, {1.0f, ""}};
    for (const auto& [r, key] : draws)
    {
        EXPECT_EQ(MapInfoLoader::pickQuestCar(*param, r), key) << r;
    }

    // The row gives star 1 a chance of 0 and star 2 a chance of 1.0, so these results hold for
    // every draw. Star 3, at 0.5, could go either way and is not checked.
    srand48(11);
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ(loader()->getMapQuestCarByStar("map1", 1), "");
        const std::string car = loader()->getMapQuestCarByStar("map1", 2);
        EXPECT_TRUE(car == "a" || car == "b") << car;
        EXPECT_EQ(loader()->getMapQuestCarByStar("map1", 4), "");
        EXPECT_EQ(loader()->getMapQuestCarByStar("nomap", 2), "");
    }
    // The chance of 1.0 makes the draw go ahead, so it gets as far as the unknown list name and
    // logs it.
    EXPECT_EQ(loader()->getMapQuestCarByStar("map2", 1), "");
    EXPECT_TRUE(m_log.saw("names no known reward list \"missing\""));
}

TEST_F(MapCatalogueTest, SideTablesAndShortRows)
{
    ASSERT_TRUE(load({
        "#MAPINFOS",
        mapRow("map1", "challenge"),
        "map2,short,challenge",
        mapRow("map1", "endless"),
        "#ENDLESSMAPEXP",
        "endless1,12,0.5",
        "#DEBUGLEVEL",
        "debugCar,1",
        "#EVENTMAPBONUS",
        "eventMap1,0.5,1,2,3,4,6.5,7.5",
        "eventMap2,0.5,1",
    }));
    // Of the three map rows only the first is kept: the second is too short and the third repeats
    // a key. The first record wins, so map1 does not move to the endless list. Line numbers in the
    // log count from 1 and include the section headings.
    EXPECT_EQ(loader()->getAllMaps().size(), 1u);
    EXPECT_EQ(loader()->getMapCount(MAPTYPE::Endless), 0);
    EXPECT_TRUE(m_log.saw("gameLevel/mapInfo.csv line 3: #MAPINFOS row has 3 fields, needs 10; skipped"));
    EXPECT_TRUE(m_log.saw("gameLevel/mapInfo.csv line 4: map \"map1\" already read"));
    EXPECT_TRUE(m_log.saw("line 11: #EVENTMAPBONUS row has 3 fields, needs 8"));

    const EndlessMapExp exp = loader()->getEndlessMapExpByKey("endless1");
    EXPECT_EQ(exp.value, 12);
    EXPECT_FLOAT_EQ(exp.factor, 0.5f);
    ASSERT_TRUE(loader()->getDebugLevelByName("debugCar").has_value());
    EXPECT_EQ(loader()->getDebugLevelByName("debugCar")->value, 1);
    EXPECT_FALSE(loader()->getDebugLevelByName("debugcar").has_value());
    const EventMapBonus bonus = loader()->getEventMapBonusByKey("eventMap1");
    EXPECT_FLOAT_EQ(bonus.column1, 0.5f);
    EXPECT_EQ(bonus.columns2to5, (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(bonus.column6, 6.5f);
    EXPECT_FLOAT_EQ(bonus.column7, 7.5f);
    // The short row held a 1 in this column, so the 0 shows that it was dropped whole rather than
    // partly stored.
    EXPECT_EQ(loader()->getEventMapBonusByKey("eventMap2").columns2to5[0], 0);
}

TEST_F(MapCatalogueTest, UnknownMapsAndAMissingTableFallBackToFreshRecords)
{
    // Takes away the enciphered tables so that init() finds nothing to read. It must also drop
    // maps left by an earlier load, or the count below would not be 0.
    fs::remove_all(m_dir / "decode");
    EXPECT_FALSE(loader()->init());
    EXPECT_TRUE(m_log.saw("gameLevel/mapInfo.csv is missing or empty"));
    EXPECT_EQ(loader()->getMapCount(MAPTYPE::Challenge), 0);
    EXPECT_EQ(loader()->getMapKeyByIndex(0, MAPTYPE::Challenge), "");

    const MapInfo fresh = loader()->getMapInfoByKey("nomap");
    EXPECT_EQ(fresh.mapKey, "");
    EXPECT_EQ(fresh.mapType, MAPTYPE::Challenge);
    EXPECT_EQ(fresh.carCount, 1);
    EXPECT_FLOAT_EQ(fresh.mapFactor, 1.0f);
    EXPECT_EQ(fresh.energyCost, 0);
    EXPECT_TRUE(m_log.saw("no map \"nomap\""));
    // Unlike the fresh map record, whose key stays empty, this one carries the key that was asked
    // for.
    EXPECT_EQ(loader()->getEndlessMapExpByKey("nomap").mapKey, "nomap");
}

#ifdef SB_TEST_RESOURCES
/// The shipped map table must give a new player a first map, rising star thresholds where a
/// map has stars, and reward cars the car catalogue knows.
TEST(ShippedMapTable, IsConsistentWithTheCarCatalogue)
{
    MapInfoLoader* maps = MapInfoLoader::getInstance();
    GameDataLoader* cars = GameDataLoader::getInstance();
    bool loaded = false;
    {
        // The search path is needed only while loading; the loaded records stay in the two
        // singletons after this block ends.
        const testsupport::ScopedSearchPaths staged({SB_TEST_RESOURCES});
        eng::FileUtils* files = eng::FileUtils::getInstance();
        // Both files are looked for first, so if either is missing neither init() runs and the
        // test is skipped.
        loaded = files->isFileExist(GameUtil::encryptedResourceName(MapInfoLoader::kTablePath)) &&
                 files->isFileExist(GameUtil::encryptedResourceName(GameDataLoader::kTablePath)) && maps->init() &&
                 cars->init();
    }
    if (!loaded)
    {
        GTEST_SKIP() << "no staged map and car tables in " << SB_TEST_RESOURCES;
    }
    EXPECT_GE(maps->getMapCount(MAPTYPE::Challenge), 1);
    for (const auto& [key, map] : maps->getAllMaps())
    {
        EXPECT_GE(map.carCount, 1) << key;
        const MapStarScore score = maps->getMapStarScoreByKey(key);
        // Only maps with a star record of their own must have strictly rising thresholds.
        if (maps->findMapStarScore(key))
        {
            EXPECT_LT(score.stars[0].score, score.stars[1].score) << key;
            EXPECT_LT(score.stars[1].score, score.stars[2].score) << key;
        }
        for (const MapStar& star : score.stars)
        {
            EXPECT_TRUE(star.rewardCarKey.empty() || cars->hasCar(star.rewardCarKey)) << key << " " << star.rewardCarKey;
        }
        if (const MapQuestCar* quest = maps->findMapQuestCar(key))
        {
            const QuestRewardParam* param = maps->findQuestRewardParam(quest->rewardParamKey);
            // Stops the test here on a null list, because the loop below dereferences it.
            ASSERT_NE(param, nullptr) << key << " " << quest->rewardParamKey;
            for (const auto& [car, weight] : param->carWeights)
            {
                EXPECT_TRUE(cars->hasCar(car)) << quest->rewardParamKey << " " << car;
            }
        }
    }
}
#endif
