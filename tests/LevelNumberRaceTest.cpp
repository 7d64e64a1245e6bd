// The whole race set-up over a level whose numbers no level may hold: the shape with the
// number is left out with a file:line log line, and the race builds or is refused cleanly.

#include "base/Ref.h"
#include "race/RaceGameNode.h"

#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Writes a small SVG level under challenge1's file name into a temporary folder, asks RaceGameNode
// for a race on it and compares the outcome with a table of cases. Each case swaps one shape of an
// otherwise ordinary level for one with a bad number. The folder is listed before the test
// resources in the search paths, and the level has to be written before the scene is asked for.
constexpr const char* kMap = "challenge1";
constexpr const char* kLevelFile = "gameLevel/challengeMode_svg/challenge1.svg";

/// A flat level of challenge1's size; the pieces replace its ground, car and coin lines
/// (lines 3, 6 and 7).
std::string level(const std::string& ground, const std::string& car, const std::string& coin)
{
    // Each piece has to stay on one line: a line break inside one would shift the line numbers
    // after it, and the cases expect "challenge1.svg:3" and "challenge1.svg:7" in the log.
    return "<svg width=\"56560\" height=\"3520\">\n"
           "  <g inkscape:label=\"physics:ground\">\n" +
           ground +
           "\n"
           "  </g>\n"
           "  <g inkscape:label=\"physics:objects\">\n" +
           car + "\n" + coin +
           "\n"
           "    <rect x=\"19000\" y=\"2592\" width=\"32\" height=\"32\" physics=\"density=0,isSensor=1\" "
           "game_data=\"type=end\"/>\n"
           "  </g>\n"
           "</svg>\n";
}

const std::string kGround = "<path game_data=\"type=terrain\" d=\"M -1600,2720 C 0,2720 1000,2720 2000,2720 "
                            "C 3000,2720 4000,2720 5000,2720\"/>";
const std::string kCar = "<rect x=\"480\" y=\"2592\" width=\"40\" height=\"40\" "
                         "physics=\"density=0,isSensor=1\" game_data=\"type=herocar\"/>";
const std::string kCoin = "<rect x=\"900\" y=\"2600\" width=\"20\" height=\"20\" game_data=\"type=coin\"/>";

} // namespace

class LevelNumberRaceTest : public testsupport::RaceFixture<>
{
protected:
    testsupport::TempDir m_dir;
    // Declared after m_dir because members are built in order of declaration and this one needs
    // the folder's path; it is also destroyed first, while m_dir still exists.
    testsupport::ScopedSearchPaths m_paths{{m_dir.string(), SB_TEST_RESOURCES}};
};

TEST_F(LevelNumberRaceTest, ABadNumberLeavesItsShapeOutOrRefusesTheRace)
{
    // 1e39 lies above the largest float, about 3.4e38, while -2e9 fits a float and is refused for
    // its size. Only the car case expects no scene, since a race needs its herocar marker.
    const struct
    {
        const char* name;
        std::string levelText;
        bool builds;
        const char* logged;
    } cases[] = {
        {"coin at nan",
         level(kGround, kCar,
               "<rect x=\"nan\" y=\"2600\" width=\"20\" height=\"20\" game_data=\"type=coin\"/>"),
         true, "challenge1.svg:7: rect: x \"nan\" is not a finite number"},
        {"ground beyond float range",
         level("<path game_data=\"type=terrain\" d=\"M -1600,2720 C 0,2720 1e39,2720 2000,2720\"/>", kCar,
               kCoin),
         true, "challenge1.svg:3: path: path data \"1e39\" is not a finite number"},
        {"coin turned by inf",
         level(kGround, kCar,
               "<rect transform=\"rotate(inf)\" x=\"900\" y=\"2600\" width=\"20\" height=\"20\" "
               "game_data=\"type=coin\"/>"),
         true, "challenge1.svg:7: rect: transform \"rotate(inf)\""},
        {"car at an absurd place",
         level(kGround, "<rect x=\"480\" y=\"-2e9\" width=\"40\" height=\"40\" game_data=\"type=herocar\"/>",
               kCoin),
         false, "has no herocar marker"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::writeEnciphered(m_dir, kLevelFile, c.levelText);
        // A new capture for each case, so that a line logged for an earlier level cannot satisfy
        // this one.
        testsupport::LogCapture log;
        eng::Scene* race = RaceGameNode::scene(kMap, {m_carId});
        EXPECT_EQ(race != nullptr, c.builds);
        EXPECT_TRUE(log.saw(c.logged)) << testing::PrintToString(log.lines());
        // Empties the pool before the next case; race must not be used after this.
        eng::ReleasePool::getInstance()->drain();
    }
}
