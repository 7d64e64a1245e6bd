// The maps that ship: every map of the catalogue has its level file, staged enciphered, in the
// drawing format the level reader takes (physics layers, rectangles and paths, absolute path
// commands only), with as many car markers as the map takes cars, and a course a starter car can
// drive: fuel often enough, a car-change station before every next car, a finish that pays the
// third star. Every theme the catalogue names has its ground pictures and background scene.
// The level files are read here with expat and the reader's own conversion rules, so the checks
// do not depend on the physics.

#include "core/Director.h"
#include "data/GameUtil.h"
#include "data/MapInfoLoader.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/BackGroundLayer.h"
#include "node/Sprite.h"
#include "platform/FileUtils.h"
#include "testing/TestHost.h"

#include "support/TestSupport.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr float kScale = 80.0f;              // file units per metre
constexpr float kMaxFuelGap = 160.0f;        // metres a starter car covers on one tank, with margin
constexpr float kTrailingWallX = -1.0f;      // where every car's trailing wall starts
constexpr float kCarRoom = 3.0f;             // metres a car with its driver needs under a ceiling

/// The level folder of each mode, as the race scene names level files.
const std::map<MAPTYPE, std::string> kLevelFolders = {{MAPTYPE::Challenge, "gameLevel/challengeMode_svg/"},
                                                      {MAPTYPE::Endless, "gameLevel/endlessMode_svg/"},
                                                      {MAPTYPE::Event, "gameLevel/eventMode_svg/"},
                                                      {MAPTYPE::Pvp, "gameLevel/pvpMode_svg/"}};

/// The object types the race scene builds from game data, and "stone", which the reader keeps
/// as a position.
const std::set<std::string> kKnownTypes = {"herocar", "terrain", "terrain2", "autoTerrain", "coin", "gas", "end",
                                           "station", "bridge", "bridge2", "tree", "ice", "stone"};

struct Point
{
    float x = 0.0f;
    float y = 0.0f;
};

/// One shape with game data in a physics layer, in world metres.
struct LevelObject
{
    std::string type;
    std::map<std::string, std::string> params;
    Point position;            ///< rect corner or path body
    std::vector<Point> lines;  ///< end points of the straight pieces of a path
};

/// What a level file holds, read with the level reader's rules.
struct LevelFile
{
    bool parsed = false;
    float width = 0.0f;
    float height = 0.0f;
    std::vector<LevelObject> objects;
    std::vector<Point> terrain;        ///< outline points as the reader collects them
    std::vector<std::vector<Point>> ceilings; ///< the same for each ceiling ("terrain2")
    std::vector<std::string> problems; ///< every departure from the reader's format

    std::vector<const LevelObject*> ofType(const std::string& type) const
    {
        std::vector<const LevelObject*> found;
        for (const LevelObject& object : objects)
        {
            if (object.type == type)
            {
                found.push_back(&object);
            }
        }
        std::sort(found.begin(), found.end(),
                  [](const LevelObject* a, const LevelObject* b) { return a->position.x < b->position.x; });
        return found;
    }

    /// The ground under x (linear between outline points); NAN off the outline.
    float groundAt(float x) const
    {
        for (size_t i = 1; i < terrain.size(); ++i)
        {
            if (terrain[i - 1].x <= x && x <= terrain[i].x)
            {
                const float t = (x - terrain[i - 1].x) / (terrain[i].x - terrain[i - 1].x);
                return terrain[i - 1].y + t * (terrain[i].y - terrain[i - 1].y);
            }
        }
        return NAN;
    }
};

/// The game-data rule of the race scene: "key=type" and, with exactly two pieces,
/// "key=name:value;name:value".
void readGameData(const std::string& text, LevelObject& object)
{
    const std::vector<std::string> pieces = GameUtil::split(text, ',');
    const size_t eq = pieces[0].find('=');
    object.type = eq == std::string::npos ? "" : pieces[0].substr(eq + 1);
    if (pieces.size() != 2)
    {
        return;
    }
    const size_t listStart = pieces[1].find('=');
    if (listStart == std::string::npos)
    {
        return;
    }
    for (const std::string& pair : GameUtil::split(pieces[1].substr(listStart + 1), ';'))
    {
        const size_t colon = pair.find(':');
        if (colon != std::string::npos)
        {
            object.params[pair.substr(0, colon)] = pair.substr(colon + 1);
        }
    }
}

/// A cubic Bezier point.
Point bezier(const std::array<Point, 4>& p, float t)
{
    const float u = 1.0f - t;
    const float a = u * u * u;
    const float b = 3.0f * u * u * t;
    const float c = 3.0f * u * t * t;
    const float d = t * t * t;
    return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

/// Affine transform (a, b, c, d, tx, ty) as the reader keeps it.
struct Affine
{
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// This transform applied first, then `outer`.
    Affine then(const Affine& o) const
    {
        return {o.a * a + o.c * b, o.b * a + o.d * b, o.a * c + o.c * d, o.b * c + o.d * d, o.a * tx + o.c * ty + o.tx,
                o.b * tx + o.d * ty + o.ty};
    }
};

/// Reads a level file with expat, keeping to the level reader's rules; whatever the reader
/// would treat differently from what the drawing shows lands in `problems`.
class LevelReader
{
public:
    explicit LevelReader(LevelFile& level) : m_level(level) {}

    void read(const std::string& text)
    {
        XML_Parser parser = XML_ParserCreate("UTF-8");
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &LevelReader::onStart, &LevelReader::onEnd);
        m_level.parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
        if (!m_level.parsed)
        {
            m_level.problems.push_back(std::string("XML: ") + XML_ErrorString(XML_GetErrorCode(parser)) +
                                       " at line " + std::to_string(XML_GetCurrentLineNumber(parser)));
        }
        XML_ParserFree(parser);
    }

private:
    static void onStart(void* self, const char* name, const char** attributes)
    {
        std::map<std::string, std::string> map;
        for (int i = 0; attributes[i] != nullptr; i += 2)
        {
            map[attributes[i]] = attributes[i + 1];
        }
        static_cast<LevelReader*>(self)->start(name, map);
    }
    static void onEnd(void* self, const char* name)
    {
        if (std::string(name) == "g")
        {
            static_cast<LevelReader*>(self)->m_stack.pop_back();
        }
    }

    static std::string value(const std::map<std::string, std::string>& map, const std::string& key)
    {
        const auto it = map.find(key);
        return it == map.end() ? std::string() : it->second;
    }

    Affine transformOf(const std::string& text)
    {
        if (text.empty())
        {
            return {};
        }
        const size_t open = text.find('(');
        std::vector<float> args;
        if (open != std::string::npos && text.back() == ')')
        {
            for (const std::string& piece : GameUtil::split(text.substr(open + 1, text.size() - open - 2), ','))
            {
                args.push_back(std::strtof(piece.c_str(), nullptr));
            }
        }
        if (text.rfind("translate", 0) == 0 && args.size() == 2)
        {
            return {1, 0, 0, 1, args[0], args[1]};
        }
        if (text.rfind("matrix", 0) == 0 && args.size() == 6)
        {
            return {args[0], args[1], args[2], args[3], args[4], args[5]};
        }
        // The reader takes one comma-separated function; scaled or turned shapes would not
        // keep their drawn size, so the levels use neither.
        m_level.problems.push_back("transform not checked here: " + text);
        return {};
    }

    Point toWorld(Point file) const { return {file.x / kScale, (m_level.height - file.y) / kScale}; }

    void start(const std::string& name, const std::map<std::string, std::string>& attributes)
    {
        if (name == "svg")
        {
            m_level.width = std::strtof(value(attributes, "width").c_str(), nullptr);
            m_level.height = std::strtof(value(attributes, "height").c_str(), nullptr);
            return;
        }
        const Affine own = transformOf(value(attributes, "transform"));
        const Affine full = own.then(m_stack.back());
        if (name == "g")
        {
            m_stack.push_back(full);
            const std::string label = value(attributes, "inkscape:label");
            if (!label.empty())
            {
                m_physics = label.rfind("physics:", 0) == 0;
            }
            return;
        }
        if (!m_physics)
        {
            return;
        }
        const std::string gameData = value(attributes, "game_data");
        // A circle is read as a stone's position; any other circle the reader would build
        // as a round body, which no shipped level means to draw.
        const bool stone = name == "circle" && gameData == "type=stone";
        if (name != "path" && name != "rect" && !stone)
        {
            m_level.problems.push_back("the reader builds nothing for <" + name + "> in a physics layer");
            return;
        }
        if (gameData.empty())
        {
            m_level.problems.push_back("a <" + name + "> in a physics layer without game data");
            return;
        }
        LevelObject object;
        readGameData(gameData, object);
        if (kKnownTypes.count(object.type) == 0)
        {
            m_level.problems.push_back("unknown object type in \"" + gameData + "\"");
        }
        if (stone)
        {
            object.position = toWorld(full.apply({std::strtof(value(attributes, "cx").c_str(), nullptr),
                                                  std::strtof(value(attributes, "cy").c_str(), nullptr)}));
        }
        else if (name == "rect")
        {
            object.position = toWorld(full.apply({std::strtof(value(attributes, "x").c_str(), nullptr),
                                                  std::strtof(value(attributes, "y").c_str(), nullptr)}));
        }
        else
        {
            object.position = toWorld({full.tx, full.ty});
            std::vector<Point>* outline = nullptr;
            if (object.type == "terrain")
                outline = &m_level.terrain;
            else if (object.type == "terrain2")
                outline = &m_level.ceilings.emplace_back();
            readPath(value(attributes, "d"), outline, object);
        }
        m_level.objects.push_back(object);
    }

    /// Reads path data strictly: only M, L, C and Z, each command with its own letter and all
    /// of its numbers. Terrain curves add their first four of five samples to the outline.
    void readPath(const std::string& d, std::vector<Point>* outline, LevelObject& object)
    {
        const char* cursor = d.c_str();
        Point current;
        Point subpathStart;
        auto relative = [&](Point p) { return Point{object.position.x + p.x / kScale, object.position.y - p.y / kScale}; };
        auto numbers = [&](int count, std::vector<float>& out) {
            for (int i = 0; i < count; ++i)
            {
                while (*cursor == ' ' || *cursor == ',' || *cursor == '\n' || *cursor == '\t' || *cursor == '\r')
                {
                    ++cursor;
                }
                char* end = nullptr;
                const float v = std::strtof(cursor, &end);
                if (end == cursor)
                {
                    m_level.problems.push_back(std::string("path command short of numbers in \"") +
                                               d.substr(0, 40) + "...\"");
                    return false;
                }
                out.push_back(v);
                cursor = end;
            }
            return true;
        };
        while (*cursor != '\0')
        {
            const char command = *cursor;
            if (command == ' ' || command == ',' || command == '\n' || command == '\t' || command == '\r')
            {
                ++cursor;
                continue;
            }
            if (std::string("MLCZz").find(command) == std::string::npos)
            {
                m_level.problems.push_back(std::string("path command '") + command +
                                           "' (the reader takes only absolute M, L, C and Z)");
                return;
            }
            ++cursor;
            std::vector<float> v;
            if (command == 'M' && numbers(2, v))
            {
                current = subpathStart = {v[0], v[1]};
            }
            else if (command == 'L' && numbers(2, v))
            {
                object.lines.push_back(relative(current));
                current = {v[0], v[1]};
                object.lines.push_back(relative(current));
            }
            else if (command == 'C' && numbers(6, v))
            {
                const std::array<Point, 4> control = {current, Point{v[0], v[1]}, Point{v[2], v[3]}, Point{v[4], v[5]}};
                if (outline)
                {
                    for (int i = 0; i < 4; ++i)
                    {
                        outline->push_back(relative(bezier(control, static_cast<float>(i) / 4.0f)));
                    }
                }
                current = control[3];
            }
            else if (command == 'Z' || command == 'z')
            {
                current = subpathStart;
            }
            const char* probe = cursor;
            while (*probe == ' ' || *probe == ',' || *probe == '\n' || *probe == '\t' || *probe == '\r')
            {
                ++probe;
            }
            if (*probe == '-' || *probe == '.' || (*probe >= '0' && *probe <= '9'))
            {
                m_level.problems.push_back(std::string("numbers after '") + command +
                                           "' without their own command letter are skipped by the reader");
                return;
            }
        }
    }

    LevelFile& m_level;
    std::vector<Affine> m_stack{Affine{}};
    bool m_physics = false;
};

LevelFile readLevelText(const std::string& text)
{
    LevelFile level;
    LevelReader(level).read(text);
    return level;
}

std::string readSource(const std::string& relativePath)
{
    return testsupport::readText(std::string(SB_SOURCE_RESOURCES) + "/" + relativePath);
}

/// Width and height of a staged PNG (from its header); zeros when it is missing or no PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& relativePath)
{
    const std::vector<uint8_t> bytes = testsupport::readBytes(std::string(SB_TEST_RESOURCES) + "/" + relativePath);
    if (bytes.size() < 24 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G')
    {
        return {0, 0};
    }
    auto word = [&](size_t at) {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
               uint32_t(bytes[at + 3]);
    };
    return {word(16), word(20)};
}

bool isPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

} // namespace

/// The catalogue read from the staged resources, and every map's level file.
class MapContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MapInfoLoader::getInstance()->init());
        ASSERT_TRUE(AutoTerrainConfigLoader::getInstance()->init());
        for (const auto& [key, map] : MapInfoLoader::getInstance()->getAllMaps())
        {
            ASSERT_EQ(kLevelFolders.count(map.mapType), 1u) << key;
            m_paths[key] = kLevelFolders.at(map.mapType) + key + ".svg";
        }
        ASSERT_FALSE(m_paths.empty());
    }

    static const std::map<std::string, MapInfo>& maps() { return MapInfoLoader::getInstance()->getAllMaps(); }
    LevelFile level(const std::string& key) const { return readLevelText(readSource(m_paths.at(key))); }

    testsupport::ScopedSearchPaths m_searchPaths{{SB_TEST_RESOURCES}};
    std::map<std::string, std::string> m_paths; ///< map key -> level file's logical path
};

TEST_F(MapContentTest, EveryMapHasItsLevelFileStagedEnciphered)
{
    std::set<std::string> stagedNames;
    for (const auto& [key, path] : m_paths)
    {
        const std::string source = readSource(path);
        ASSERT_FALSE(source.empty()) << key << ": no level file " << path;
        // The race scene reads the enciphered form, named after the base name alone.
        EXPECT_TRUE(stagedNames.insert(GameUtil::encryptedResourceName(path)).second) << key;
        const std::vector<uint8_t> staged = GameUtil::readEncryptedFile(path);
        EXPECT_EQ(std::string(staged.begin(), staged.end()), source) << key << ": " << path << " is not staged";
    }
}

TEST_F(MapContentTest, LevelFilesKeepToTheReadersFormat)
{
    for (const auto& [key, map] : maps())
    {
        const LevelFile file = level(key);
        EXPECT_TRUE(file.parsed) << key;
        EXPECT_GT(file.width, 0.0f) << key;
        EXPECT_GT(file.height, 0.0f) << key;
        for (const std::string& problem : file.problems)
        {
            ADD_FAILURE() << key << ": " << problem;
        }
        // The race scene gives every car marker one of the chosen cars, and the car choice
        // asks for exactly the map's car count.
        EXPECT_EQ(file.ofType("herocar").size(), static_cast<size_t>(map.carCount)) << key;
        const size_t grounds = file.ofType(map.mapType == MAPTYPE::Endless ? "autoTerrain" : "terrain").size();
        EXPECT_EQ(grounds, 1u) << key;
    }
}

TEST_F(MapContentTest, DrawnMapsCanBeDrivenToTheFinishOnStarterFuel)
{
    for (const auto& [key, map] : maps())
    {
        if (map.mapType == MAPTYPE::Endless)
        {
            continue;
        }
        SCOPED_TRACE(key);
        const LevelFile file = level(key);
        const std::vector<Point>& ground = file.terrain;
        ASSERT_GE(ground.size(), 3u);
        // The outline runs left to right, with no point the terrain's filter would drop, from
        // behind the trailing wall to beyond the page's right edge.
        for (size_t i = 1; i < ground.size(); ++i)
        {
            const float dx = ground[i].x - ground[i - 1].x;
            const float dy = ground[i].y - ground[i - 1].y;
            ASSERT_GT(dx, 0.0f) << "outline runs backwards at point " << i;
            const float d2 = dx * dx + dy * dy;
            ASSERT_TRUE(d2 > 0.0125f && d2 < 125.0f) << "point " << i - 1 << " would be dropped";
        }
        EXPECT_LT(ground.front().x, kTrailingWallX);
        EXPECT_GT(ground.back().x, file.width / kScale);

        auto heightAboveGround = [&](const LevelObject* object) {
            return object->position.y - file.groundAt(object->position.x);
        };
        const auto cars = file.ofType("herocar");
        const auto stations = file.ofType("station");
        const auto cans = file.ofType("gas");
        const auto ends = file.ofType("end");
        ASSERT_EQ(ends.size(), 1u);
        ASSERT_FALSE(cars.empty());
        const float start = cars.front()->position.x;
        const float finish = ends.front()->position.x;
        EXPECT_GT(start, kTrailingWallX + 1.0f);

        // The finish pays every star, and the course is about as long as the table says.
        if (map.mapType != MAPTYPE::Pvp) // head-to-head maps have no stars
        {
            const int thirdStar = MapInfoLoader::getInstance()->getMapStarScoreByKey(key).stars[2].score;
            EXPECT_GT(finish - start, static_cast<float>(thirdStar)) << "the third star cannot be reached";
        }
        EXPECT_NEAR(finish - start, static_cast<float>(map.mapValue), 5.0f);
        EXPECT_LT(finish, file.width / kScale - 20.0f) << "no run-out after the finish";

        // A station before every next car, the car waiting just past it on the ground.
        ASSERT_EQ(stations.size() + 1, cars.size());
        for (size_t i = 0; i < stations.size(); ++i)
        {
            EXPECT_GT(stations[i]->position.x, cars[i]->position.x + 50.0f) << "station " << i;
            EXPECT_GT(cars[i + 1]->position.x, stations[i]->position.x) << "car " << i + 1;
            EXPECT_LT(cars[i + 1]->position.x, stations[i]->position.x + 10.0f) << "car " << i + 1;
        }
        for (const LevelObject* car : cars)
        {
            EXPECT_GT(heightAboveGround(car), 0.8f) << "car at " << car->position.x;
            EXPECT_LT(heightAboveGround(car), 2.5f) << "car at " << car->position.x;
        }

        // Fuel: every car starts full and every can tops the tank up; the car's chassis
        // (0.3 to 1.1 m up) has to pass through the can's sensor (1.2 m above and below it).
        std::vector<float> refills;
        for (const LevelObject* car : cars)
        {
            refills.push_back(car->position.x);
        }
        for (const LevelObject* can : cans)
        {
            refills.push_back(can->position.x);
            EXPECT_GT(heightAboveGround(can), 0.0f) << "can at " << can->position.x;
            EXPECT_LT(heightAboveGround(can), 1.5f) << "can at " << can->position.x;
        }
        refills.push_back(finish);
        std::sort(refills.begin(), refills.end());
        for (size_t i = 1; i < refills.size(); ++i)
        {
            EXPECT_LE(refills[i] - refills[i - 1], kMaxFuelGap) << "no fuel between " << refills[i - 1] << " m and "
                                                               << refills[i] << " m";
        }
        for (const LevelObject* coin : file.ofType("coin"))
        {
            EXPECT_GT(heightAboveGround(coin), 0.5f) << "coin at " << coin->position.x;
            EXPECT_GT(std::atoi(coin->params.count("value") ? coin->params.at("value").c_str() : "0"), 0);
        }
        for (const char* type : {"bridge", "bridge2", "tree", "ice"})
        {
            for (const LevelObject* object : file.ofType(type))
            {
                EXPECT_EQ(object->lines.size(), 2u) << "a " << type << " is one straight piece";
            }
        }
        // A car fits under every ceiling: it never comes nearer the ground than this.
        for (const std::vector<Point>& ceiling : file.ceilings)
        {
            for (const Point& p : ceiling)
            {
                const float floor = file.groundAt(p.x);
                if (!std::isnan(floor))
                {
                    EXPECT_GT(p.y - floor, kCarRoom) << "ceiling at " << p.x;
                }
            }
        }
        // Stones lie loose just above the ground, where the terrain drops them.
        for (const LevelObject* stone : file.ofType("stone"))
        {
            EXPECT_GT(heightAboveGround(stone), 0.0f) << "stone at " << stone->position.x;
            EXPECT_LT(heightAboveGround(stone), 1.0f) << "stone at " << stone->position.x;
        }
        for (const char* type : {"herocar", "station", "gas", "coin", "end"})
        {
            for (const LevelObject* object : file.ofType(type))
            {
                EXPECT_LT(object->position.y, file.height / kScale) << type << " above the page";
            }
        }
    }
}

TEST_F(MapContentTest, EndlessMapsStartOnOneEdgeThatNamesTheirTerrainRecord)
{
    for (const auto& [key, map] : maps())
    {
        if (map.mapType != MAPTYPE::Endless)
        {
            continue;
        }
        SCOPED_TRACE(key);
        const LevelFile file = level(key);
        const auto starts = file.ofType("autoTerrain");
        ASSERT_EQ(starts.size(), 1u);
        ASSERT_EQ(starts[0]->lines.size(), 2u) << "the generator takes over from one straight edge";
        ASSERT_EQ(starts[0]->params.count("value"), 1u);
        EXPECT_TRUE(AutoTerrainConfigLoader::getInstance()->hasTerrainConfig(starts[0]->params.at("value")));
        const Point a = starts[0]->lines[0];
        const Point b = starts[0]->lines[1];
        const auto cars = file.ofType("herocar");
        ASSERT_EQ(cars.size(), 1u);
        EXPECT_GT(cars[0]->position.x, std::min(a.x, b.x));
        EXPECT_LT(cars[0]->position.x, std::max(a.x, b.x));
        EXPECT_GT(cars[0]->position.y, std::max(a.y, b.y) + 0.8f);
    }
}

TEST(MapContentReader, FlagsWhatTheLevelReaderWouldTreatDifferently)
{
    // The checks above are only as good as this reading of the format.
    const char* head = R"x(<svg xmlns:inkscape="i" width="800" height="400"><g inkscape:label="physics:a">)x";
    const char* tail = "</g></svg>";
    const struct
    {
        const char* body;
        const char* problem; ///< nullptr: none
    } cases[] = {
        {R"x(<path game_data="type=terrain" d="M 0,0 C 10,0 20,0 30,0"/>)x", nullptr},
        {R"x(<path game_data="type=terrain" d="M 0,0 c 10,0 20,0 30,0"/>)x", "path command 'c'"},
        {R"x(<path game_data="type=terrain" d="M 0,0 C 10,0 20,0 30,0 40,0 50,0 60,0"/>)x", "without their own"},
        {R"x(<path game_data="type=bridge" d="M 0,0 H 30"/>)x", "path command 'H'"},
        {R"x(<circle game_data="type=coin" r="3"/>)x", "<circle>"},
        {R"x(<circle game_data="type=stone" cx="40" cy="20" r="20"/>)x", nullptr},
        {R"x(<rect x="1" y="2" width="3" height="4"/>)x", "without game data"},
        {R"x(<rect game_data="type=rocket" x="1" y="2"/>)x", "unknown object type"},
        {R"x(<rect game_data="type=coin" transform="rotate(30)" x="1" y="2"/>)x", "transform"},
    };
    for (const auto& c : cases)
    {
        const LevelFile file = readLevelText(std::string(head) + c.body + tail);
        std::string all;
        for (const std::string& problem : file.problems)
        {
            all += problem + "\n";
        }
        if (c.problem == nullptr)
        {
            EXPECT_TRUE(file.problems.empty()) << c.body << "\n" << all;
        }
        else
        {
            EXPECT_NE(all.find(c.problem), std::string::npos) << c.body << "\n" << all;
        }
    }

    // Terrain curves give their first four samples, the y axis flipped about the page height;
    // a ceiling's go to its own outline; shapes outside physics layers are not read; groups
    // move what they hold.
    const LevelFile file = readLevelText(
        R"x(<svg xmlns:inkscape="i" width="800" height="400"><g inkscape:label="art"><rect game_data="type=coin"/></g>)x"
        R"x(<g inkscape:label="physics:a" transform="translate(80,0)"><path game_data="type=terrain" d="M 0,400 C 80,400 160,400 240,400"/>)x"
        R"x(<path game_data="type=terrain2,params=value:cave" d="M 0,0 C 80,0 160,0 240,0 C 260,0 280,0 300,0"/>)x"
        R"x(<rect game_data="type=herocar,params=value:2" x="80" y="240"/></g></svg>)x");
    EXPECT_TRUE(file.problems.empty());
    ASSERT_EQ(file.ceilings.size(), 1u);
    EXPECT_EQ(file.ceilings[0].size(), 8u);
    EXPECT_FLOAT_EQ(file.ceilings[0][0].y, 5.0f);
    ASSERT_EQ(file.terrain.size(), 4u);
    EXPECT_FLOAT_EQ(file.terrain[0].x, 1.0f);
    EXPECT_FLOAT_EQ(file.terrain[3].x, 3.25f);
    EXPECT_FLOAT_EQ(file.terrain[3].y, 0.0f);
    const auto cars = file.ofType("herocar");
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(file.objects.size(), 3u);
    EXPECT_FLOAT_EQ(cars[0]->position.x, 2.0f);
    EXPECT_FLOAT_EQ(cars[0]->position.y, 2.0f);
    EXPECT_EQ(cars[0]->params.at("value"), "2");
}

TEST(MapContentThemes, EveryThemeHasItsGroundPicturesAndBackground)
{
    eng::TestHost host;
    testsupport::ScopedSearchPaths searchPaths({SB_TEST_RESOURCES});
    ASSERT_TRUE(MapInfoLoader::getInstance()->init());
    std::set<std::string> themes;
    for (const auto& [key, map] : MapInfoLoader::getInstance()->getAllMaps())
    {
        themes.insert(map.mapText);
    }
    ASSERT_FALSE(themes.empty());

    class StillRace : public BackGroundRace
    {
    public:
        int getRaceState() const override { return kRacing; }
        eng::Vec2 getSmoothCarPosition() const override { return {}; }
    } race;

    for (const std::string& theme : themes)
    {
        SCOPED_TRACE(theme);
        // Both ground textures repeat, which needs power-of-two sizes; the fill's texture
        // coordinates divide both axes by its width, so it is square; the surface strip's
        // top 8 rows stand above the outline.
        const auto fill = pngSize(theme + "/fill.png");
        const auto surface = pngSize(theme + "/surface.png");
        EXPECT_TRUE(isPowerOfTwo(fill.first)) << fill.first;
        EXPECT_EQ(fill.first, fill.second);
        EXPECT_TRUE(isPowerOfTwo(surface.first)) << surface.first;
        EXPECT_TRUE(isPowerOfTwo(surface.second)) << surface.second;
        EXPECT_GT(surface.second, 8u);

        BackGroundLayer* layer = BackGroundLayer::node(&race, theme + ".ccbi");
        ASSERT_NE(layer, nullptr);
        EXPECT_FALSE(layer->getCustomProperties().empty());
        for (const auto& [name, value] : layer->getCustomProperties())
        {
            eng::Node* piece = layer->getMember(name);
            ASSERT_NE(piece, nullptr) << name << " has a rule but no piece";
            if (name.find("hill") != std::string::npos)
            {
                auto* strip = dynamic_cast<eng::Sprite*>(piece);
                ASSERT_NE(strip, nullptr) << name;
                ASSERT_NE(strip->getTexture(), nullptr) << name;
                EXPECT_TRUE(isPowerOfTwo(static_cast<uint32_t>(strip->getTexture()->getPixelsWide()))) << name;
            }
        }
    }
    // The pickups' own pictures, the same in every theme.
    for (const char* picture : {"power.png", "station.png"})
    {
        EXPECT_GT(pngSize(picture).first, 0u) << picture;
    }
}
