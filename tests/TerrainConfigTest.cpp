/*
 * Checks two loaders that turn comma-separated text, divided into "#" sections, into named
 * records: one for generated terrain and what is placed on it, one for obstacle parameters. Text
 * reaches a loader as an enciphered file through init() or as plain lines through initFromLines(),
 * and records are then fetched by name. Both loaders are single shared instances, so a test loads
 * its own data before it reads. The log is checked as well, since skipped rows, repeats and
 * fallbacks are reported there.
 */
#include "level/AutoTerrainConfigLoader.h"
#include "level/GameNodeParamLoader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/// A temporary folder as the only search path, and the log lines.
class TerrainConfigTest : public testsupport::TempSearchPathTest
{
};

/// A "#CONFIG" row: name, then columns 1..27 with the given cave column and placement names.
std::string terrainRow(const std::string& name, const std::string& cave, const std::string& suffix = "1")
{
    // Columns 6 to 11 and 18 to 20 hold "a/b" pairs. The cave value is column 21 and the six
    // placement names are 22 to 27. Neighbouring columns hold different values, so reading one
    // column too far shows up as a wrong number.
    return name + ",2,1.5,4,100,0.5,0.1/0.3,0.2/0.4,3/6,5/9,0.1/0.2,0.3/0.6,200,7,9,0.5,300,0.25,0.05/0.5,1/2,3/4," +
           cave + ",tree" + suffix + ",gas" + suffix + ",coin" + suffix + ",bridge" + suffix + ",cp" + suffix +
           ",stone" + suffix;
}

// Ends after the header line, because the loader skips the line that follows a section marker. A
// record placed directly after the marker would be lost.
const char* const kTerrainFile =
    "#CONFIG\n"
    "name,unit,...\n";

} // namespace

TEST_F(TerrainConfigTest, TerrainRecordColumnsAreConvertedAsTheirSectionSays)
{
    // Going through the file covers deciphering and line splitting too, which tests that pass
    // lines to initFromLines() leave out.
    writeEnciphered(AutoTerrainConfigLoader::kFileName,
                    std::string(kTerrainFile) + terrainRow("auto1", "0") + "\r\n");
    AutoTerrainConfigLoader* loader = AutoTerrainConfigLoader::getInstance();
    ASSERT_TRUE(loader->init());

    const AutoTerrain_Config c = loader->getTerrainConfig("auto1");
    EXPECT_FLOAT_EQ(c.unitLength, 160.0f); // metres x80
    EXPECT_FLOAT_EQ(c.heightStart, 120.0f);
    EXPECT_FLOAT_EQ(c.heightFar, 320.0f);
    EXPECT_FLOAT_EQ(c.heightRamp, 8000.0f);
    // Ratios, chances and factors are not lengths and stay as written, while the ramp above turns
    // from 100 into 8000.
    EXPECT_FLOAT_EQ(c.upSlopeRatio, 0.5f);
    EXPECT_FLOAT_EQ(c.hillChanceStart, 0.1f);
    EXPECT_FLOAT_EQ(c.hillChanceFar, 0.3f);
    EXPECT_FLOAT_EQ(c.waveChanceFar, 0.4f);
    EXPECT_FLOAT_EQ(c.waveWidthMinStart, 240.0f); // pair x80
    EXPECT_FLOAT_EQ(c.waveWidthMaxFar, 720.0f);
    // The first steepness column is the minimum, the second the maximum, and each pair runs
    // start/far: "0.1/0.2" gives the far minimum 0.2, "0.3/0.6" the start maximum 0.3.
    EXPECT_FLOAT_EQ(c.waveSteepMinFar, 0.2f);     // pair not scaled
    EXPECT_FLOAT_EQ(c.waveSteepMaxStart, 0.3f);
    EXPECT_FLOAT_EQ(c.mainRamp, 16000.0f);
    // The far gap stands before the start gap in the row, the reverse of the height columns: 7
    // becomes 560 for far, then 9 becomes 720 for start.
    EXPECT_FLOAT_EQ(c.ceilingGapFar, 560.0f);
    EXPECT_FLOAT_EQ(c.ceilingGapStart, 720.0f);
    EXPECT_FLOAT_EQ(c.ceilingWaveFactor, 0.5f);
    EXPECT_FLOAT_EQ(c.ceilingRamp, 24000.0f);
    EXPECT_FLOAT_EQ(c.ceilingRandomFactor, 0.25f);
    EXPECT_FLOAT_EQ(c.stepChanceStart, 0.05f);
    EXPECT_FLOAT_EQ(c.stepChanceFar, 0.5f);
    EXPECT_EQ(c.cave, 0);
    EXPECT_EQ(c.treeConfigName, "tree1");
    EXPECT_EQ(c.gasConfigName, "gas1");
    EXPECT_EQ(c.coinConfigName, "coin1");
    EXPECT_EQ(c.bridgeConfigName, "bridge1");
    EXPECT_EQ(c.checkPointConfigName, "cp1");
    EXPECT_EQ(c.stoneConfigName, "stone1"); // the CR of a CR LF line is not part of the name
}

TEST_F(TerrainConfigTest, CaveColumnIsNonZeroOrNot)
{
    std::vector<std::string> lines = {"#CONFIG", "header"};
    // The number is kept as read and not cut down to 0 or 1, so "2" stays 2. Text that is no
    // number and an empty column both give 0, and the row is still accepted.
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"abc", 0}, {"", 0}};
    for (const auto& [text, cave] : cases)
    {
        // The text is part of the name, so the five rows have different names and none is dropped
        // as a repeat.
        lines.push_back(terrainRow(std::string("cave_") + text, text));
    }
    AutoTerrainConfigLoader* loader = AutoTerrainConfigLoader::getInstance();
    ASSERT_TRUE(loader->initFromLines(lines, "terrain.csv"));
    for (const auto& [text, cave] : cases)
    {
        EXPECT_EQ(loader->getTerrainConfig(std::string("cave_") + text).cave, cave) << text;
    }
}

TEST_F(TerrainConfigTest, SectionsHeadersRepeatsAndBlankLines)
{
    // Log messages count lines from 1 and include markers, headers and blank lines. Inserting a
    // line here shifts the 6 and 23 expected below.
    const std::vector<std::string> lines = {
        "before,any,marker",                                 // ignored
        "#TREEPARAM",
        "treeA,shouldBeSkipped,1,2,3,4,5,6,7,8,9",          // the header line, whatever it holds
        "treeA,oak,3,6,40,20,0,3,5,1,500",
        ",,,",
        "treeA,pine,9,9,9,9,9,9,9,9,9",                       // repeated name: no effect
        "#GASPARAM",
        "name,fuel,gap,inc,jitter",
        "treeA,30,50,5,2",                                    // same name, another section
        "",
        "#COINPARAM",
        "",                                                   // the header line may be blank too
        "map3,20,40,5,10,30,0.2,1000",
        "#BRIDGEPARAM",
        "h",
        "b1,plankSet,rollerSet,0.7,4,8,1,0,0,600,10,30,0,0.05",
        "#CHECKPOINTPARAM",
        "h",
        "cp1,300,1,50,5,0",
        "#STONEPARAM",
        "h",
        "s1,30,60,10,3,8,0.25,700",
        "s2,1,2",                                             // too short: skipped
    };
    AutoTerrainConfigLoader* loader = AutoTerrainConfigLoader::getInstance();
    ASSERT_TRUE(loader->initFromLines(lines, "terrain.csv"));

    // The header line bears the same name as the record. Had it been read, it would have come
    // first and kept "oak" out as a repeat.
    EXPECT_EQ(loader->treeConfigs().size(), 1u);
    const AutoTree_Config tree = loader->getTreeConfig("treeA");
    EXPECT_EQ(tree.treeParamName, "oak");
    EXPECT_FLOAT_EQ(tree.heightMax, 6.0f); // metres, not scaled
    EXPECT_FLOAT_EQ(tree.groupGapFar, 20.0f);
    EXPECT_EQ(tree.groupSizeStart, 3);
    EXPECT_EQ(tree.groupSizeFar, 5);
    EXPECT_EQ(tree.groupSizeJitter, 1);
    EXPECT_FLOAT_EQ(tree.rampDistance, 500.0f);

    // Repeats are judged within a section, so the tree of the same name does not get in the way of
    // this record.
    const AutoGas_Config gas = loader->getGasConfig("treeA");
    EXPECT_EQ(gas.fuelValue, 30);
    EXPECT_FLOAT_EQ(gas.gapIncrement, 5.0f);

    const AutoCoin_Config coin = loader->getCoinConfig("map3");
    // After the name come gap start, far and jitter, then value start, far and jitter, then the
    // ramp. The far value 30 is thus the fifth number and the jitter 0.2 the sixth.
    EXPECT_EQ(coin.groupValueFar, 30);
    EXPECT_FLOAT_EQ(coin.groupValueJitter, 0.2f);

    const AutoBridge_Config bridge = loader->getBridgeConfig("b1");
    EXPECT_EQ(bridge.plankBridgeParamName, "plankSet");
    EXPECT_EQ(bridge.rollerBridgeParamName, "rollerSet");
    EXPECT_FLOAT_EQ(bridge.plankBridgeChance, 0.7f);
    EXPECT_FLOAT_EQ(bridge.slopeFar, 30.0f);
    EXPECT_FLOAT_EQ(bridge.bridgeChance, 0.05f);

    const AutoCheckPoint_Config checkPoint = loader->getCheckPointConfig("cp1");
    EXPECT_EQ(checkPoint.valueStart, 300);
    EXPECT_EQ(checkPoint.valueIncrement, 1);
    EXPECT_FLOAT_EQ(checkPoint.distanceStart, 50.0f);

    // The short row s2 leaves no half-filled record behind.
    EXPECT_EQ(loader->stoneConfigs().names(), std::vector<std::string>{"s1"});
    EXPECT_FLOAT_EQ(loader->getStoneConfig("s1").groupSizeJitter, 0.25f);

    EXPECT_TRUE(m_log.saw("terrain.csv: line 6 repeats #TREEPARAM \"treeA\""));
    EXPECT_TRUE(m_log.saw("terrain.csv: line 23 skipped"));
}

TEST_F(TerrainConfigTest, MalformedRowsAreSkippedAndUnknownNamesFallBackToTheFirstRecord)
{
    std::string noPair = terrainRow("noPair", "0");
    // The first match is column 6. Dropping its second half keeps the number of columns intact, so
    // the row is refused for the broken pair alone.
    noPair.replace(noPair.find("0.1/0.3"), 7, "0.1");
    const std::vector<std::string> lines = {
        "#CONFIG", "header", noPair, terrainRow("zeta", "1", "Z"), terrainRow("alpha", "0", "A"),
    };
    AutoTerrainConfigLoader* loader = AutoTerrainConfigLoader::getInstance();
    ASSERT_TRUE(loader->initFromLines(lines, "terrain.csv"));
    EXPECT_FALSE(loader->hasTerrainConfig("noPair"));
    EXPECT_TRUE(m_log.saw("terrain.csv: line 3 skipped"));

    // First in the file, not first by name.
    EXPECT_EQ(loader->getTerrainConfig("auto9").name, "zeta");
    EXPECT_TRUE(m_log.saw("no record \"auto9\""));
    // An empty section answers an empty record.
    EXPECT_EQ(loader->getGasConfig("gas1").fuelValue, 0);
    EXPECT_TRUE(m_log.saw("no record \"gas1\" and the table is empty"));
}

TEST_F(TerrainConfigTest, MissingFileGivesEmptyTables)
{
    AutoTerrainConfigLoader* loader = AutoTerrainConfigLoader::getInstance();
    // Loading a stone record first gives the failing init() something to clear; without it the
    // empty table below would prove nothing.
    ASSERT_TRUE(loader->initFromLines({"#STONEPARAM", "h", "s1,30,60,10,3,8,0.25,700"}, "terrain.csv"));
    // This test writes no file into the temporary search path, so there is nothing to read.
    EXPECT_FALSE(loader->init());
    EXPECT_TRUE(loader->stoneConfigs().empty());
    EXPECT_EQ(loader->getTerrainConfig("auto1").unitLength, 0.0f);
    EXPECT_TRUE(m_log.saw("no terrain records"));
}

TEST(TerrainRamp, BlendsFromStartTowardsFar)
{
    // The values fit 2/π · atan(distance / ramp): at a distance equal to the ramp, atan(1) = π/4
    // gives 0.5. Far out the factor nears 1 without reaching it mathematically, hence the lower
    // bound. The blend is 10 + 0.5 · (30 − 10) = 20.
    EXPECT_FLOAT_EQ(TerrainRamp::factor(0.0f, 500.0f), 0.0f);
    EXPECT_FLOAT_EQ(TerrainRamp::factor(500.0f, 500.0f), 0.5f);
    EXPECT_GT(TerrainRamp::factor(1e9f, 500.0f), 0.999f);
    EXPECT_FLOAT_EQ(TerrainRamp::blend(10.0f, 30.0f, 0.5f), 20.0f);
}

// ---- obstacle parameters ----

TEST_F(TerrainConfigTest, ObstacleParametersAreReadPerSection)
{
    writeEnciphered(GameNodeParamLoader::kFileName,
                    "#TREEPARAMS\n"
                    "default,1,2,3,4,5,6,7\n"   // the header line, however it looks
                    "default,100,80,60,40,0.5,8,1.2\n"
                    "tall,200,150,100,50,0.7,4,2\n"
                    "tall,1,1,1,1,1,1,1\n"      // the first of a name counts
                    ",,,\n"
                    "#BRIDGEPARAMS\n"
                    "name,density,friction,restitution\n"
                    "default,2,0.6,0.1\n"
                    "#BRIDGE2PARAMS\n"
                    "name,...\n"
                    "fast,1.5,0.9,0,500,-6.5,0.25\n"
                    "slow,1.5,0.9,0\n"          // too short: skipped
                    "#ICICLEPARAM\n"
                    "name,...\n"
                    "default,10,20,30,40\n");
    GameNodeParamLoader* loader = GameNodeParamLoader::getInstance();
    ASSERT_TRUE(loader->init());

    const TreeParam tall = loader->getTreeParam("tall");
    EXPECT_FLOAT_EQ(tall.breakForceRoot, 200.0f);
    EXPECT_FLOAT_EQ(tall.weldDampingRatio, 0.7f);
    EXPECT_FLOAT_EQ(tall.baseDensity, 2.0f);
    // The header line also begins with "default". Read as a record it would win as the first of
    // its name, and this value would be 4 instead of 40.
    EXPECT_FLOAT_EQ(loader->getTreeParam("default").breakForceUpper, 40.0f);

    const BridgeParam planks = loader->getBridgeParam("default");
    EXPECT_FLOAT_EQ(planks.plankFriction, 0.6f);
    EXPECT_FLOAT_EQ(planks.plankRestitution, 0.1f);

    const Bridge2Param fast = loader->getBridge2Param("fast");
    EXPECT_FLOAT_EQ(fast.motorMaxTorque, 500.0f);
    EXPECT_FLOAT_EQ(fast.motorSpeed, -6.5f);
    EXPECT_FLOAT_EQ(fast.rollerRadius, 0.25f);
    EXPECT_EQ(loader->bridge2Params().size(), 1u);
    EXPECT_TRUE(m_log.saw("gameLevel/gameNodeParams.csv: line 13 skipped"));

    EXPECT_FLOAT_EQ(loader->getIcicleParam("default").breakForce2, 30.0f);
}

TEST_F(TerrainConfigTest, UnknownParameterSetFallsBackToDefaultThenToTheFirstSet)
{
    GameNodeParamLoader* loader = GameNodeParamLoader::getInstance();
    // "default" stands second on purpose of the check: birch must get its 2 and not the 1 of oak,
    // the first set.
    ASSERT_TRUE(loader->initFromLines({"#TREEPARAMS", "h", "oak,1,1,1,1,1,1,1", "default,2,2,2,2,2,2,2",
                                       "#BRIDGE2PARAMS", "h", "fast,1,1,1,1,1,0.3", "wide,1,1,1,1,1,0.9"},
                                      "params.csv"));
    EXPECT_FLOAT_EQ(loader->getTreeParam("birch").breakForceRoot, 2.0f);
    EXPECT_TRUE(m_log.saw("no record \"birch\", using \"default\""));
    // This section has no "default", so its first set answers: 0.3 from fast, not 0.9 from wide.
    // The icicle section is absent altogether and gives zeros.
    EXPECT_FLOAT_EQ(loader->getBridge2Param("default").rollerRadius, 0.3f);
    EXPECT_FLOAT_EQ(loader->getIcicleParam("default").breakForceRoot, 0.0f);

    // A failed load also empties the tables filled above, so old parameters do not stay in use.
    EXPECT_FALSE(loader->initFromLines({}, "params.csv"));
    EXPECT_TRUE(loader->treeParams().empty());
    EXPECT_TRUE(m_log.saw("params.csv: no obstacle parameters"));
}
