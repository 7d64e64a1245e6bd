// Start-up cost of the car and map catalogues: read, decipher and parse tables the size of
// the shipped ones (all loaders and the save must fit in 100 ms together).

#include "data/CarInfoConfig.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "platform/FileUtils.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

/// 40 cars, ten level tables of 100 levels, 30 price rows of six classes, a few bonus rows:
/// somewhat larger than the shipped car table, with its CRLF line ends.
std::string makeCarTable()
{
    std::string text = "#CARS,star,wheels\r\n";
    for (int car = 0; car < 40; ++car)
    {
        const std::string key = "car" + std::to_string(car);
        // Stars cycle from 1 to 6. The wheel list separates its entries with semicolons, so it
        // stays one field of the comma-separated row.
        text += key + "/" + key + " Name," + std::to_string(1 + car % 6) + ",wheel1:yes/yes;wheel2:no/no,0.45,1,1";
        for (int range = 0; range < 10; ++range)
        {
            // Ten low/high pairs, the high end 12 above the low: car 25 gets 5/17 in each.
            text += "," + std::to_string(car % 20) + "/" + std::to_string(car % 20 + 12);
        }
        // The price runs from coin:500 for car 0 to coin:20000 for car 39. The conditional field
        // is left empty for every third car, so the parser meets both a filled and an empty
        // column.
        text += ",coin:" + std::to_string(500 * (car + 1)) + ",car/" + key + ".ccbi," + std::to_string(car) + "/" +
                std::to_string(car) + ",1,motor.mp3,Booth text/Detail text* with a comma* or two.," +
                (car % 3 ? std::to_string(car) : std::string()) + ",1,1\r\n";
    }
    // Section names come from kCarProperties instead of being spelt out here, so a renamed or
    // added property is followed without touching this table.
    for (const CarPropertyInfo& info : kCarProperties)
    {
        text += std::string(info.levelSection) + ",value\r\n";
        for (int level = 1; level <= 100; ++level)
        {
            text += std::to_string(level) + "," + std::to_string(level * 0.37) + "," + std::to_string(level * 0.11) +
                    "," + std::to_string(level * 0.05) + "\r\n";
        }
    }
    text += "#UPGRADEPRICE,class1,class2,class3,class4,class5,class6\r\n";
    for (int level = 1; level <= 30; ++level)
    {
        text += std::to_string(level);
        for (int priceClass = 1; priceClass <= 6; ++priceClass)
        {
            // Only class 6 is priced in gems: level 30 ends with coin:7500 for class 5 and
            // gem:9000 for class 6.
            text += (priceClass == 6 ? ",gem:" : ",coin:") + std::to_string(level * priceClass * 50);
        }
        text += "\r\n";
    }
    text += "#PVPVALUE,unused,engine,tire,suspension,power,rotation\r\n";
    for (const char* key : {"bonuscar_3_1", "bonuscar_4_3", "bonuscar_4_4", "bonuscar_5_3"})
    {
        text += std::string(key) + ",1,2,2,1,3,1\r\n";
    }
    return text;
}

/// 60 maps over the four modes with stars, quest cars and reward lists.
std::string makeMapTable()
{
    static const char* const kModes[] = {"challenge", "endless", "event", "pvp"};
    std::string maps = "#MAPINFOS,nameKey,mode\r\n";
    std::string stars = "#MAPSTARSCORE\r\n";
    std::string quests = "#MAPQUESTCAR\r\n";
    // One pass fills three strings because each section's rows must stay together under its own
    // header. Map 7 is a pvp map (7 % 4 = 3) with quest1 (7 % 3 = 1), and the quest names match
    // the three reward rows built below.
    for (int map = 0; map < 60; ++map)
    {
        const std::string key = "map" + std::to_string(map);
        maps += key + "," + key + " Name," + kModes[map % 4] + ",2,1,country,3,1,1000,900\r\n";
        stars += key + ",1/240/20/0/,1/450/40/1/,1/599/80/3/drawcar_3_29\r\n";
        quests += key + ",0,0.02,0.08,quest" + std::to_string(map % 3) + "\r\n";
    }
    std::string rewards = "#QUESTREWARDPARAM\r\n";
    for (int quest = 0; quest < 3; ++quest)
    {
        rewards += "quest" + std::to_string(quest) + ",car1:3/car2:3/car3:2/car4:1\r\n";
    }
    return maps + stars + quests + rewards + "#DEBUGLEVEL\r\ndebug,0\r\n";
}

/// A temporary search path holding both tables enciphered, for the lifetime of a benchmark.
class TableDir
{
public:
    // The process id keeps two runs at the same time out of each other's folder. The old search
    // paths are taken here, before the body replaces them.
    TableDir()
        : m_dir(fs::temp_directory_path() / ("sb-catalogue-bench-" + std::to_string(::getpid()))),
          m_savedPaths(eng::FileUtils::getInstance()->getSearchPaths())
    {
        // Has to come before the writes, since opening an ofstream does not create missing
        // folders.
        fs::create_directories(m_dir / "decode");
        write(GameDataLoader::kTablePath, makeCarTable());
        write(MapInfoLoader::kTablePath, makeMapTable());
        // Replaces the list instead of adding to it, so the loaders find these tables and not the
        // staged ones.
        eng::FileUtils::getInstance()->setSearchPaths({m_dir.string()});
    }
    ~TableDir()
    {
        // Paths go back before the folder is deleted, so the list does not name a folder that is
        // gone.
        eng::FileUtils::getInstance()->setSearchPaths(m_savedPaths);
        fs::remove_all(m_dir);
    }
    TableDir(const TableDir&) = delete;
    TableDir& operator=(const TableDir&) = delete;

private:
    void write(const std::string& logicalPath, const std::string& plain)
    {
        // cipherData works in place, so the constant text is copied into bytes first.
        std::vector<uint8_t> bytes(plain.begin(), plain.end());
        GameUtil::cipherData(bytes.data(), bytes.size());
        std::ofstream out(m_dir / GameUtil::encryptedResourceName(logicalPath), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    fs::path m_dir;
    std::vector<std::string> m_savedPaths;
};

// Building and writing the tables happens before the loop and stays out of the time. Each
// iteration runs init() again on the same singleton, and the counter, read after the last one,
// shows how many cars that load left.
void BM_GameDataLoaderInit(benchmark::State& state)
{
    TableDir tables;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GameDataLoader::getInstance()->init());
    }
    state.counters["cars"] = double(GameDataLoader::getInstance()->getCarCount());
}
BENCHMARK(BM_GameDataLoaderInit)->Unit(benchmark::kMicrosecond);

// Same scheme as the car benchmark. It builds its own TableDir, so either benchmark can be run
// alone through a filter.
void BM_MapInfoLoaderInit(benchmark::State& state)
{
    TableDir tables;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(MapInfoLoader::getInstance()->init());
    }
    state.counters["maps"] = double(MapInfoLoader::getInstance()->getAllMaps().size());
}
BENCHMARK(BM_MapInfoLoaderInit)->Unit(benchmark::kMicrosecond);

} // namespace
