// The game data that ships: every name one table gives must exist in the table it points into,
// and the staged (enciphered) files must be exactly the sources. Everything is read from the
// staged resources through the game's own loaders, so the real read path is checked as well.

#include "data/EventRewardLoader.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "data/LocalLoader.h"
#include "data/MapInfoLoader.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/GameNodeParamLoader.h"
#include "level/StoneShapeCache.h"

#include "platform/FileUtils.h"
#include "render/PictureSheet.h"
#include "render/TextureCache.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

/// The themes the map catalogue may name: each is a folder of pictures and a background scene.
const std::set<std::string> kThemes = {"country", "desert", "snow"};

/// The cars the code names by key.
const std::vector<std::string> kFirstCars = {"newcar1", "newcar2", "newcar3", "newcar13"};
// Each of these cars needs its own #PVPVALUE row with all five bonuses above zero. A key added
// here brings that duty along, and the level tables must then reach past the car's own top level.
const std::vector<std::string> kLuckyCars = {"bonuscar_3_1", "bonuscar_4_3", "bonuscar_4_4", "bonuscar_5_3"};

/// Texts the code looks up or formats itself (rather than a layout's label).
const std::vector<std::string> kCodeTexts = {
    "you have %d gems.", "+%d per %d minutes", "out of fuel!", "GAME OVER!", "Flap Dropped!", "(BEST %dm)",
    "COST:%d", "Required Level: %d", "MAP1", "MAP2", "MAP3", "MAP4", "MAP5", "You got a request!",
    "You got a gift!", "%s asked you for an energy.", "%s sent you an energy.",
    "the name should contain more than 2 charactor", "the name is occupied!", "the server is error, retry laster"};

// Reads from the source tree directly, bypassing the search paths, so that a comparison with a
// staged file has an independent side. Callers treat an empty result as a missing source.
std::string readSource(const std::string& relativePath)
{
    return testsupport::readText(std::string(SB_SOURCE_RESOURCES) + "/" + relativePath);
}

/// The printf conversions of a text in order ("%02d:%d" -> "dd"); "%%" is not one.
std::string conversionsOf(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            continue;
        }
        size_t j = i + 1;
        // Skips flags, width, precision and length letters to reach the conversion itself. For
        // "%02d" the scan starts at '0', passes '2' and stops at 'd'.
        while (j < text.size() && std::string("0123456789.-+ #lh").find(text[j]) != std::string::npos)
        {
            ++j;
        }
        // A '%' that ends the text adds nothing, and neither does the second sign of "%%".
        if (j < text.size() && text[j] != '%')
        {
            out += text[j];
        }
        // Continues after the conversion character. For "%%" this steps over the second sign,
        // which would otherwise open a conversion of its own: "50%%d" must give "", not "d".
        i = j;
    }
    return out;
}

/// The keys of a text file, in file order (the entry rule of the text files).
std::vector<std::string> textKeys(const std::vector<std::string>& lines)
{
    std::vector<std::string> keys;
    for (const std::string& line : lines)
    {
        const size_t eq = line.find('=');
        // Only a '#' in the first column marks a comment line. The first '=' ends the key, so "a =
        // b=c" yields "a" and a key can't contain '='. A line without '=' is skipped; duplicate
        // keys are kept.
        if (!line.empty() && line[0] != '#' && eq != std::string::npos)
        {
            keys.push_back(GameUtil::trim(line.substr(0, eq)));
        }
    }
    return keys;
}

} // namespace

/// Every table read from the staged resources; the search paths are restored afterwards.
class ContentConsistencyTest : public ::testing::Test
{
protected:
    // The language is saved before anything can fail: a failing ASSERT leaves SetUp early and
    // skips the test body, but TearDown still runs and needs the saved value.
    void SetUp() override
    {
        m_savedLanguage = LocalLoader::getInstance()->getCurrentLanguage();

        ASSERT_TRUE(cars()->init()) << "car table";
        ASSERT_TRUE(maps()->init()) << "map table";
        ASSERT_TRUE(levels()->init()) << "player levels";
        ASSERT_TRUE(terrain()->init()) << "terrain configuration";
        ASSERT_TRUE(params()->init()) << "obstacle parameters";
        // Nothing is asserted for these two loads. The event and language tests instead begin by
        // requiring that the rewards or the English keys aren't empty.
        EventRewardLoader::getInstance()->initFromFile();
        LocalLoader::getInstance()->init();
    }

    void TearDown() override
    {
        // The current language belongs to the shared loader, not to this fixture. Without this
        // line, tests run later in the same process would look up their texts in the last language
        // checked.
        LocalLoader::getInstance()->setCurrentLanguage(m_savedLanguage);
    }

    static GameDataLoader* cars() { return GameDataLoader::getInstance(); }
    static MapInfoLoader* maps() { return MapInfoLoader::getInstance(); }
    static RoleUpgradeInfoLoader* levels() { return RoleUpgradeInfoLoader::getInstance(); }
    static AutoTerrainConfigLoader* terrain() { return AutoTerrainConfigLoader::getInstance(); }
    static GameNodeParamLoader* params() { return GameNodeParamLoader::getInstance(); }

private:
    // As a member, this is in place before SetUp loads the tables and is undone after TearDown.
    // GoogleTest builds a new fixture object for each test, so the paths are set and restored once
    // per test.
    testsupport::ScopedSearchPaths m_searchPaths{{SB_TEST_RESOURCES}};
    int m_savedLanguage = LocalLoader::kEnglish;
};

TEST_F(ContentConsistencyTest, StagedFilesAreTheSources)
{
    // Enciphered ones decipher to their source byte for byte (enciphered.txt covers them and
    // the build used its own data key); plain ones are copies.
    for (const char* path : {"car_json/CarData.csv", "gameLevel/mapInfo.csv", "gameLevel/roleUpgradeInfo.csv",
                             "gameLevel/EventReward.json", "gameLevel/gameNodeParams.csv", "terrain.csv"})
    {
        const std::vector<uint8_t> staged = GameUtil::readEncryptedFile(path);
        const std::string source = readSource(path);
        // A source that can't be read must stop the test here: two failed reads would both be
        // empty, compare equal and pass.
        ASSERT_FALSE(source.empty()) << path;
        EXPECT_EQ(std::string(staged.begin(), staged.end()), source) << path;
    }
    for (const char* path : {"lang/en", "lang/jp", "lang/kr", "lang/ru", "stoneShapeDefs.plist"})
    {
        // Read without deciphering, since these files are staged as plain copies. Moving a file
        // between the two lists must go together with a change in how it is staged.
        const std::vector<uint8_t> staged = eng::FileUtils::getInstance()->getFileData(path);
        const std::string source = readSource(path);
        ASSERT_FALSE(source.empty()) << path;
        EXPECT_EQ(std::string(staged.begin(), staged.end()), source) << path;
    }
}

TEST_F(ContentConsistencyTest, CarsTheGameNamesExistAndNewPlayersCanDriveTheirs)
{
    std::vector<std::string> starters = kFirstCars;
    starters.push_back("newcar4"); // the car of a fresh install
    for (const std::string& key : starters)
    {
        // The result is a pointer and is null for an unknown key in these checks, so the ASSERT
        // has to precede any use of its fields.
        const CarInfo_Config* car = cars()->findCarConfig(key);
        ASSERT_NE(car, nullptr) << key;
        EXPECT_EQ(car->driveLevel, 1) << key << " must be drivable at level 1";
    }
    for (int n = 1; n <= 5; ++n)
    {
        const std::string map = "pvpMap" + std::to_string(n);
        const std::vector<std::string>& repCars = cars()->getPVPRepCars(map);
        // An empty list has to fail here, because the loop over it would make no check at all and
        // the map would pass unnoticed.
        ASSERT_FALSE(repCars.empty()) << map;
        for (const std::string& key : repCars)
        {
            EXPECT_TRUE(cars()->hasCar(key)) << map << " " << key;
        }
    }
    for (const CarInfo_Config& car : cars()->getAllCars())
    {
        EXPECT_GE(car.star, 1) << car.carKey;
        EXPECT_LE(car.star, 6) << car.carKey;
        EXPECT_GE(car.driveLevel, 1) << car.carKey;
        // The upper bound comes from the player level table, so shortening that table can break
        // cars that haven't changed. With a top level of 30, a car with driveLevel 31 would fail
        // here.
        EXPECT_LE(car.driveLevel, levels()->getMaxRoleLevel()) << car.carKey << " can never be driven";
        EXPECT_LE(car.shopLevel, levels()->getMaxRoleLevel()) << car.carKey << " is never offered";
    }
    EXPECT_GT(cars()->getTotalDrawWeight(), 0.0f) << "the car draw needs cars with weight";
}

TEST_F(ContentConsistencyTest, LuckyCarsHaveBonusesTheLevelTablesCover)
{
    for (const std::string& key : kLuckyCars)
    {
        const CarInfo_Config* car = cars()->findCarConfig(key);
        ASSERT_NE(car, nullptr) << key;
        const pvpCarAttr bonus = cars()->getPvpCarAttr(key);
        // The key inside the returned record is what tells a found row from a missing one; the
        // record comes by value, so there is no null to test.
        EXPECT_EQ(bonus.carKey, key) << "no #PVPVALUE row";
        // In a head-to-head race the bonus is added to the saved level, which can be the maximum.
        const std::vector<std::pair<CarProperty, int>> boosted = {{CarProperty::Engine, bonus.engine},
                                                                  {CarProperty::Tire, bonus.tire},
                                                                  {CarProperty::Suspension, bonus.suspension},
                                                                  {CarProperty::Power, bonus.power},
                                                                  {CarProperty::MidAir, bonus.midAir}};
        for (const auto& [property, extra] : boosted)
        {
            // A bonus of zero fails too: a lucky car has to improve in all five properties, not
            // just in some.
            EXPECT_GT(extra, 0) << key << " " << carPropertyInfo(property).name;
            const LevelRange& range = car->range(property);
            const CarLevelTable& table = cars()->getLevelTable(property);
            // Each level needs its own entry, so a gap in the middle fails as well as a short
            // table. With a range of 1 to 10 and a bonus of 3, levels 1 to 13 are looked up.
            for (int level = range.min; level <= range.max + extra; ++level)
            {
                EXPECT_TRUE(table.count(level)) << key << " " << carPropertyInfo(property).levelSection << " " << level;
            }
        }
    }
}

TEST_F(ContentConsistencyTest, MapsHaveKnownModesThemesAndAffordableCosts)
{
    for (const char* key : {"eventMap10", "eventMap11", "eventMap12"})
    {
        // Existence is asserted first so that a missing map is reported as missing rather than as
        // one of the wrong type.
        ASSERT_TRUE(maps()->hasMap(key)) << key;
        EXPECT_EQ(maps()->getMapType(key), MAPTYPE::Event) << key;
    }
    for (int n = 1; n <= 5; ++n)
    {
        const std::string key = "pvpMap" + std::to_string(n);
        ASSERT_TRUE(maps()->hasMap(key)) << key;
        const MapInfo map = maps()->getMapInfoByKey(key);
        EXPECT_EQ(map.mapType, MAPTYPE::Pvp) << key;
        // The head-to-head window shows the map's car list next to its car count.
        EXPECT_EQ(static_cast<size_t>(map.carCount), cars()->getPVPRepCars(key).size()) << key;
    }
    // Two counts that must not be zero: a catalogue with no challenge map or no endless map is
    // refused before its entries are checked one by one.
    ASSERT_GE(maps()->getMapCount(MAPTYPE::Challenge), 1) << "a new player needs a first map";
    ASSERT_GE(maps()->getMapCount(MAPTYPE::Endless), 1);

    std::set<std::string> themesUsed;
    for (const auto& [key, map] : maps()->getAllMaps())
    {
        // Despite its name, mapText holds the theme here; the map's displayed name is looked up
        // through mapNameKey. A new theme has to be added to kThemes as well.
        EXPECT_TRUE(kThemes.count(map.mapText)) << key << " names the unknown theme \"" << map.mapText << "\"";
        themesUsed.insert(map.mapText);
        EXPECT_GE(map.energyCost, 0) << key;
        // The limit is the energy a level 1 player can hold, so it applies even to maps that open
        // much later. A cost of zero is allowed.
        EXPECT_LE(map.energyCost, levels()->getMaxEnergyByLevel(1)) << key << " costs more than a new player can hold";
        EXPECT_FALSE(map.mapNameKey.empty()) << key;
    }
    // Guards against a catalogue in which each map is valid alone but all of them name the same
    // theme.
    EXPECT_GE(themesUsed.size(), 2u);
}

TEST_F(ContentConsistencyTest, EventRewardsCoverEveryRankWithCarsThatExist)
{
    const std::map<int, RankReward>& rewards = EventRewardLoader::getInstance()->getRewards();
    ASSERT_FALSE(rewards.empty());
    EXPECT_EQ(rewards.begin()->first, 1) << "the winner of an event gets a reward";
    // The map is ordered by its key, the first rank of a range, so one running value finds both
    // gaps and overlaps. Ranges 1-1, 2-3 and 4-10 move it from 1 to 2, 4 and 11; a second range
    // starting at 3 would be compared with 2 and fail.
    int expectedMin = 1;
    for (const auto& [rankMin, reward] : rewards)
    {
        EXPECT_EQ(rankMin, expectedMin) << "ranks between the reward ranges get nothing";
        // A range may cover a single rank but can't be reversed; a reversed one would also move
        // the expected start of the next range backwards.
        EXPECT_LE(reward.rankMin, reward.rankMax);
        expectedMin = reward.rankMax + 1;
        // A range without cars passes, since only the keys that are given have to exist.
        for (const std::string& key : reward.carKeys)
        {
            EXPECT_TRUE(cars()->hasCar(key)) << "rank " << rankMin << " " << key;
        }
    }
}

TEST_F(ContentConsistencyTest, TerrainRecordsResolveEveryNameTheyGive)
{
    // An endless map's level names the terrain record called like the map; "auto1" is the
    // record of a level that names none.
    std::vector<std::string> terrainNames = {"auto1"};
    for (const MapInfo& map : maps()->getMapsByType(MAPTYPE::Endless))
    {
        terrainNames.push_back(map.mapKey);
    }
    for (const std::string& name : terrainNames)
    {
        // Stops at the first missing record, before the cross-checks below, which walk only the
        // records that are present and so couldn't notice one that is absent.
        ASSERT_TRUE(terrain()->hasTerrainConfig(name)) << name;
    }
    for (const std::string& name : terrain()->terrainConfigs().names())
    {
        // The name comes from the same table that is searched, which is why the pointer is used
        // without a null check. The names inside the record point into other tables and are the
        // ones in question.
        const AutoTerrain_Config* t = terrain()->terrainConfigs().find(name);
        EXPECT_TRUE(terrain()->treeConfigs().find(t->treeConfigName)) << name << " " << t->treeConfigName;
        EXPECT_TRUE(terrain()->gasConfigs().find(t->gasConfigName)) << name << " " << t->gasConfigName;
        EXPECT_TRUE(terrain()->coinConfigs().find(t->coinConfigName)) << name << " " << t->coinConfigName;
        EXPECT_TRUE(terrain()->checkPointConfigs().find(t->checkPointConfigName)) << name << " " << t->checkPointConfigName;
        EXPECT_TRUE(terrain()->stoneConfigs().find(t->stoneConfigName)) << name << " " << t->stoneConfigName;
        const AutoBridge_Config* bridge = terrain()->bridgeConfigs().find(t->bridgeConfigName);
        // An ASSERT, unlike the lines above, because the chance sums below read the bridge record.
        // A missing one ends the whole test.
        ASSERT_TRUE(bridge) << name << " " << t->bridgeConfigName;
        // The generator draws one number against bridge, wave and hill chances in turn; at
        // or above 1 it never ends or never makes a slope.
        EXPECT_LT(bridge->bridgeChance + t->waveChanceStart + t->hillChanceStart, 1.0f) << name;
        // The far chances are summed separately, because a record can pass at the start and fail
        // later: 0.2 + 0.3 + 0.4 is 0.9, but far values of 0.4 and 0.5 with the same bridge chance
        // give 1.1.
        EXPECT_LT(bridge->bridgeChance + t->waveChanceFar + t->hillChanceFar, 1.0f) << name;
        EXPECT_GT(t->unitLength, 0.0f) << name;
        EXPECT_GT(t->heightRamp, 0.0f) << name;
        EXPECT_GT(t->mainRamp, 0.0f) << name;
    }
    // The second step of the chain: a terrain record names a tree configuration, which names a
    // parameter set held by another loader. The walk covers all tree configurations, including
    // those that no terrain record uses.
    for (const std::string& name : terrain()->treeConfigs().names())
    {
        const std::string& set = terrain()->treeConfigs().find(name)->treeParamName;
        EXPECT_TRUE(params()->treeParams().find(set)) << name << " " << set;
    }
    for (const std::string& name : terrain()->bridgeConfigs().names())
    {
        const AutoBridge_Config* bridge = terrain()->bridgeConfigs().find(name);
        // One bridge record names two sets, one for plank and one for roller bridges, kept in
        // separate tables. A name that exists only in the other table doesn't count.
        EXPECT_TRUE(params()->bridgeParams().find(bridge->plankBridgeParamName)) << name;
        EXPECT_TRUE(params()->bridge2Params().find(bridge->rollerBridgeParamName)) << name;
    }
    for (const std::string& name : terrain()->checkPointConfigs().names())
    {
        EXPECT_GT(terrain()->checkPointConfigs().find(name)->distanceIncrement, 0.0f)
            << name << ": every checkpoint would stand at the same distance";
    }
    // The drawn ground of every other map lays its coins from the record named like the map.
    for (const auto& [key, map] : maps()->getAllMaps())
    {
        // Endless maps are left out because their coins come from the coinConfigName of their
        // terrain record, checked above.
        if (map.mapType != MAPTYPE::Endless)
        {
            EXPECT_TRUE(terrain()->hasCoinConfig(key)) << key;
        }
    }
}

TEST_F(ContentConsistencyTest, EveryCarsPartsShareOneSheetOfTheirOwn)
{
    // A car's parts are drawn one after another: on one sheet they cost one draw call.
    const std::vector<uint8_t> text = eng::FileUtils::getInstance()->getFileData(eng::TextureCache::kSheetListFile);
    std::vector<std::pair<std::string, std::vector<std::string>>> sheets;
    ASSERT_TRUE(eng::PictureSheet::parseList(std::string(text.begin(), text.end()), "sheets.json", sheets));
    std::map<std::string, std::string> sheetOf;
    for (const auto& [name, pictures] : sheets)
    {
        for (const std::string& picture : pictures)
        {
            // Turns the list round, from sheet to pictures into picture to sheet. If a picture
            // were listed in two sheets, the later one would win.
            sheetOf[picture] = name;
        }
    }
    std::map<std::string, std::set<std::string>> partsOf; // car key -> its parts' sheets
    // Lists the folder itself rather than the sheet list, so a picture that was never put on a
    // sheet is noticed. The listing order isn't defined, which doesn't matter as the results go
    // into sets.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SB_TEST_RESOURCES) + "/car"))
    {
        const std::string file = entry.path().filename().string();
        for (const CarInfo_Config& car : cars()->getAllCars())
        {
            // The underscore keeps keys apart that begin alike: "newcar13_x.png" doesn't start
            // with "newcar1_".
            const std::string prefix = car.carKey + "_";
            // The length test leaves at least one character between prefix and ".png" and must
            // come first, as the later offsets rely on it. The last test refuses another
            // underscore, so a key "bonuscar_3" wouldn't claim "bonuscar_3_1_x.png", a part of
            // bonuscar_3_1.
            const bool part = file.size() > prefix.size() + 4 && file.compare(0, prefix.size(), prefix) == 0 &&
                              file.compare(file.size() - 4, 4, ".png") == 0 &&
                              file.find('_', prefix.size()) == std::string::npos;
            if (part)
            {
                const auto found = sheetOf.find("car/" + file);
                // A picture on no sheet is entered under a made-up name that holds its file name.
                // Beside properly placed parts it makes a second entry, so the count of 1 below
                // fails and the message shows which file is loose.
                partsOf[car.carKey].insert(found == sheetOf.end() ? "(none: " + file + ")" : found->second);
            }
        }
    }
    std::set<std::string> used;
    for (const CarInfo_Config& car : cars()->getAllCars())
    {
        // Indexing creates an empty set for a car that had no matching file. The ASSERT reports it
        // and also protects the dereference of begin() below.
        const std::set<std::string>& inSheets = partsOf[car.carKey];
        ASSERT_FALSE(inSheets.empty()) << car.carKey << " has no part pictures";
        EXPECT_EQ(inSheets.size(), 1u) << car.carKey << ": " << testing::PrintToString(inSheets);
        // insert() reports false when an earlier car already claimed the sheet, so the second of
        // two sharing cars is the one named.
        EXPECT_TRUE(used.insert(*inSheets.begin()).second) << car.carKey << " shares its sheet with another car";
    }
}

TEST_F(ContentConsistencyTest, ObstacleSetsAndStoneShapesAreThere)
{
    // Bridges with rollers always build their planks from the plank "default" set, and a level
    // that names no set gets "default".
    EXPECT_TRUE(params()->treeParams().find("default"));
    EXPECT_TRUE(params()->bridgeParams().find("default"));
    EXPECT_TRUE(params()->bridge2Params().find("default"));
    EXPECT_TRUE(params()->icicleParams().find("default"));

    StoneShapeCache* shapes = StoneShapeCache::getInstance();
    // The cache is shared, so it is emptied first to make the names below come from this file
    // alone. The clear at the end can't be relied on for that: a failing ASSERT returns before
    // reaching it.
    shapes->clear();
    ASSERT_TRUE(shapes->addShapesWithFile(StoneShapeCache::kFileName));
    EXPECT_GE(shapes->getBodyNames().size(), 3u);
    for (const std::string& name : shapes->getBodyNames())
    {
        const ShapeBody* body = shapes->getShape(name);
        ASSERT_NE(body, nullptr) << name;
        EXPECT_FALSE(body->fixtures.empty()) << name;
    }
    shapes->clear();
}

TEST_F(ContentConsistencyTest, PlayerLevelsGrow)
{
    const int top = levels()->getMaxRoleLevel();
    // With fewer than two levels the comparisons below would never run and the growth rule would
    // go unchecked.
    ASSERT_GE(top, 2);
    EXPECT_EQ(levels()->getTotalEXPByLevel(1), 0);
    for (int level = 1; level <= top; ++level)
    {
        const TimeBonusRate bonus = levels()->getCoinGemTimeBonus(level);
        EXPECT_GT(bonus.coinBonusRate, 0) << level;
        // The cap must hold at least one full rate; equal values are accepted.
        EXPECT_GE(bonus.coinBonusCap, bonus.coinBonusRate) << level;
        EXPECT_GT(bonus.gemBonusRate, 0) << level;
        EXPECT_GE(bonus.gemBonusCap, bonus.gemBonusRate) << level;
        if (level > 1)
        {
            // Experience totals must rise strictly, while the energy limit may stay level. Totals
            // of 0, 100, 250 pass; 0, 100, 100 fail at level 3.
            EXPECT_GT(levels()->getTotalEXPByLevel(level), levels()->getTotalEXPByLevel(level - 1)) << level;
            EXPECT_GE(levels()->getMaxEnergyByLevel(level), levels()->getMaxEnergyByLevel(level - 1)) << level;
        }
    }
}

TEST_F(ContentConsistencyTest, EveryLanguageHasEveryTextWithTheSameFormat)
{
    // The texts: every English key, the catalogue's names and stories, and those the code asks for.
    std::vector<std::string> keys = textKeys(GameUtil::loadFile("lang/en", false));
    ASSERT_FALSE(keys.empty());
    const std::set<std::string> english(keys.begin(), keys.end());
    std::vector<std::string> needed = kCodeTexts;
    for (const CarInfo_Config& car : cars()->getAllCars())
    {
        needed.insert(needed.end(), {car.nameKey, car.boothText, car.detailText});
    }
    for (const auto& [key, map] : maps()->getAllMaps())
    {
        needed.push_back(map.mapNameKey);
    }
    for (const std::string& key : needed)
    {
        EXPECT_TRUE(english.count(key)) << "no English text \"" << key << "\"";
    }

    // Russian is never shown by default; it is checked by loading it into a shown slot.
    LocalLoader* texts = LocalLoader::getInstance();
    const std::vector<std::pair<const char*, int>> languages = {
        {"lang/en", LocalLoader::kEnglish}, {"lang/jp", LocalLoader::kJapanese}, {"lang/kr", LocalLoader::kKorean}};
    for (const auto& [file, code] : languages)
    {
        // Lookups go through the current language, so it has to be switched before the keys are
        // read.
        texts->setCurrentLanguage(code);
        for (const std::string& key : keys)
        {
            const std::string value = texts->stringForKey(key);
            EXPECT_FALSE(value.empty()) << file << " lacks \"" << key << "\"";
            // Compares with the key, which is itself the format text, and not with the English
            // value. The order counts because printf takes its arguments in sequence: for "+%d per
            // %d minutes" each translation must give "dd".
            EXPECT_EQ(conversionsOf(value), conversionsOf(key)) << file << " \"" << key << "\" -> \"" << value << "\"";
        }
    }
    texts->loadLanguage(LocalLoader::kKorean, GameUtil::loadFile("lang/ru", false));
    texts->setCurrentLanguage(LocalLoader::kKorean);
    for (const std::string& key : keys)
    {
        const std::string value = texts->stringForKey(key);
        EXPECT_FALSE(value.empty()) << "lang/ru lacks \"" << key << "\"";
        EXPECT_EQ(conversionsOf(value), conversionsOf(key)) << "lang/ru \"" << key << "\" -> \"" << value << "\"";
    }
    // Puts the Korean texts back into the shared loader; otherwise later tests in this process
    // would read Russian for Korean. The checks since the replacement are EXPECTs, so a failure
    // among them doesn't skip this line.
    texts->loadLanguage(LocalLoader::kKorean, GameUtil::loadFile("lang/kr", false));
}
