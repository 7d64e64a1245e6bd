/*
 * Checks generated terrain from the bottom up: the curve pieces, the generator's outline and
 * object indexes, the level object that streams edges and strips to the camera, and whole races on
 * endless and cave maps. Layouts come from the C library's lrand48() family, whose state is shared
 * by the process, so the helpers seed it right before generating and the digest tests also hash
 * the next draw. Records pass through generated() for generator tests, while the node fixture
 * loads them as configuration lines and moves a camera by hand. Outline coordinates are in points,
 * 80 to the metre; Box2D bodies and checkpoints are in metres.
 */
#include "level/AutoTerrain.h"
#include "level/AutoTerrainConfigLoader.h"
#include "level/AutoTerrainGenerator.h"
#include "level/CaveTheme.h"
#include "level/CheckPointNode.h"
#include "level/IcicleNode.h"
#include "level/TerrainSurface.h"
#include "level/TreeNode.h"

#include "core/Director.h"
#include "node/Scene.h"
#include "node/Sprite.h"
#include "node/StripNode.h"
#include "race/AutoDriver.h"
#include "race/RaceGameNode.h"
#include "render/NullRenderer.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"
#include "save/DBHandler.h"
#include "testing/TestHost.h"
#include "vehicle/HeroCar.h"
#include "world/BodyNodeFactory.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{

using eng::Vec2;

/// Records that give a gentle, predictable map: only slopes of one metre per 10 m, no
/// bridges, no steps, and jitter-free object gaps.
AutoTerrainRecords plainRecords()
{
    // Start and Far values are equal throughout, so the map has the same character from one end to
    // the other. The chances for hills, waves and steps are left at their defaults; tests that
    // want such ground set them.
    AutoTerrainRecords r;
    AutoTerrain_Config& t = r.terrain;
    t.name = "plain";
    t.unitLength = 800.0f;
    t.heightStart = t.heightFar = 80.0f;
    t.heightRamp = t.mainRamp = t.ceilingRamp = 320000.0f;
    t.upSlopeRatio = 0.5f;
    t.waveWidthMinStart = t.waveWidthMinFar = 640.0f;
    t.waveWidthMaxStart = t.waveWidthMaxFar = 1120.0f;
    t.waveSteepMinStart = t.waveSteepMinFar = 0.1f;
    t.waveSteepMaxStart = t.waveSteepMaxFar = 0.2f;
    t.ceilingGapStart = t.ceilingGapFar = 960.0f;
    t.ceilingWaveFactor = 1.0f;
    t.ceilingRandomFactor = 0.5f;
    // These records are filled by position, in the column order of the header rows in
    // kConfigLines. Trees have group sizes of 0, so none are laid, and the last value of the
    // bridge record is its chance, here 0. Jitters are 0 as well, which lets tests work out gaps
    // exactly.
    r.tree = {"trees", "default", 3, 5, 100, 100, 0, 0, 0, 0, 4000};
    r.gas = {"gas", 100, 50, 5, 0};
    r.coin = {"coins", 40, 40, 0, 10, 10, 0, 3000};
    r.bridge = {"bridges", "default", "default", 0.5f, 5, 5, 0, 0, 0, 4000, 5, 5, 0, 0.0f};
    r.checkPoint = {"cp", 300, 1, 50, 5, 0};
    r.stone = {"stones", 100, 100, 0, 2, 2, 0, 4000};
    return r;
}

AutoTerrainGenerator generated(const AutoTerrainRecords& records, long seed = 1, Vec2 start = {-800, 320},
                               Vec2 end = {1600, 320})
{
    // Seeding directly before generate() makes the result depend on the records, seed and end
    // points alone; a draw in between would shift the whole map. The default end points are those
    // of the start edge the endless levels have, -10 m to 20 m at a height of 4 m.
    srand48(seed);
    AutoTerrainGenerator generator;
    generator.generate(records, start, end);
    return generator;
}

// ---- piece shapes ----------------------------------------------------------------------------

TEST(AutoTerrainPieceTest, EveryPieceEndsOnItsEndPointWithItsPointCount)
{
    struct Case
    {
        const char* name;
        int piece; // 0 half cosine, 1 hump, 2 S-curve
        Vec2 s, e;
        float h;
        size_t points;
    };
    // The counts leave out the start point, which the caller already has: a half cosine over 800
    // units adds 10 points of 80 units each. An S-curve too short or too flat to shape is replaced
    // by its end point alone, so the outline still arrives where the next piece begins.
    const std::vector<Case> cases = {
        {"half cosine", 0, {0, 0}, {800, 80}, 0, 10},
        {"hump", 1, {0, 100}, {480, 100}, 60, 20},
        {"S-curve", 2, {0, 0}, {190, 100}, 0, 7},
        {"S-curve shorter than 30 units", 2, {0, 0}, {20, 20}, 0, 1},
        {"S-curve rising less than 20 units", 2, {0, 0}, {400, 19}, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Vec2> out;
        if (c.piece == 0)
            AutoTerrainGenerator::sinuidal(out, c.s, c.e);
        else if (c.piece == 1)
            AutoTerrainGenerator::sinuidal(out, c.s, c.e, c.h);
        else
            AutoTerrainGenerator::sinuidalWav(out, c.s, c.e);
        // This has to stop the test on a mismatch, since back() on an empty vector is undefined.
        ASSERT_EQ(out.size(), c.points);
        EXPECT_FLOAT_EQ(out.back().x, c.e.x);
        EXPECT_FLOAT_EQ(out.back().y, c.e.y);
        for (size_t i = 1; i < out.size(); ++i)
            EXPECT_GT(out[i].x, out[i - 1].x) << "points run left to right";
    }
}

TEST(AutoTerrainPieceTest, AHumpPeaksAtHalfItsHeightAndTheSCurveCrowdsWhereItIsSteep)
{
    std::vector<Vec2> hump;
    AutoTerrainGenerator::sinuidal(hump, {0, 100}, {480, 100}, 60);
    // Twenty points over 480 units are 24 units apart and the start is not stored, so index 9 is
    // the tenth point at 240. The height there is 100 + 60 / 2 = 130.
    EXPECT_FLOAT_EQ(hump[9].x, 240.0f);
    EXPECT_NEAR(hump[9].y, 130.0f, 1e-3f) << "the middle stands h/2 above level ends";

    std::vector<Vec2> s;
    AutoTerrainGenerator::sinuidalWav(s, {0, 0}, {190, 100});
    // The steps between these places shrink from 40 over 30 and 20 to 10 in the middle and grow
    // back the same way, which puts more points where the curve is steepest.
    const float steps[] = {40, 70, 90, 100, 120, 150, 190};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_NEAR(s[i].x, steps[i], 1e-3f) << i;
    EXPECT_LT(s[3].x - s[2].x, s[1].x - s[0].x) << "the middle steps are the shortest";
}

// ---- generation ------------------------------------------------------------------------------

TEST(AutoTerrainGeneratorTest, BridgePitsKeepTheirShapeAndNeverStartEarlyOrBackToBack)
{
    AutoTerrainRecords records = plainRecords();
    records.bridge.bridgeChance = 0.5f; // many void attempts as well
    for (long seed : {1L, 2L, 3L})
    {
        SCOPED_TRACE(seed);
        const AutoTerrainGenerator g = generated(records, seed);
        EXPECT_EQ(g.getSegmentsMade(), AutoTerrainGenerator::kSegmentCount);
        const auto& outline = g.getOutline();
        // Without a fair number of pits the loops below would pass with nothing to check.
        ASSERT_GT(g.getBridgeStarts().size(), 100u);
        int flagged = 0;
        for (const TerrainPoint& p : outline)
            flagged += p.bridgeGap ? 1 : 0;
        // A pit whose flagged points overlapped those of another would make this sum come out
        // short.
        EXPECT_EQ(flagged, 3 * static_cast<int>(g.getBridgeStarts().size())) << "a pit is exactly three points";
        int previousEnd = -1;
        for (int s : g.getBridgeStarts())
        {
            // A pit runs over four outline points: the near lip s, two floor points s + 1 and s +
            // 2, and the far lip s + 3. Code that walks the outline relies on that fixed distance.
            const TerrainPoint& lip = outline[size_t(s)];
            EXPECT_GE(lip.x, AutoTerrainGenerator::kFirstBridgeX);
            EXPECT_NE(s, previousEnd) << "a bridge gap right after another";
            const int e = g.getBridgeEnds().at(s);
            ASSERT_EQ(e, s + 3);
            const TerrainPoint& far = outline[size_t(e)];
            // Each floor point is measured from the lip on its own side: 50 points inward and 1200
            // points, or 15 m, down. With lips at different heights the floor tilts with them.
            EXPECT_FLOAT_EQ(outline[size_t(s + 1)].x, lip.x + 50.0f);
            EXPECT_FLOAT_EQ(outline[size_t(s + 1)].y, lip.y - 1200.0f);
            EXPECT_FLOAT_EQ(outline[size_t(s + 2)].x, far.x - 50.0f);
            EXPECT_FLOAT_EQ(outline[size_t(s + 2)].y, far.y - 1200.0f);
            // The gap is measured straight from lip to lip, not along x: 5 m times 80 gives 400
            // points.
            EXPECT_NEAR((far.vec() - lip.vec()).length(), 400.0f, 0.5f) << "5 m gaps";
            previousEnd = e;
        }
    }
}

TEST(AutoTerrainGeneratorTest, SlopesStartFallingAndRiseAsOftenAsTheRatioAsks)
{
    const AutoTerrainGenerator g = generated(plainRecords());
    const auto& outline = g.getOutline();
    // Point 0 is the left end of the start edge and the first slope adds ten points after it, so
    // point 10 is where that slope ends. Both ends of the start edge have the same height, which
    // makes point 0 a fair reference.
    EXPECT_LT(outline[10].y, outline[0].y) << "the first slope falls";
    EXPECT_EQ(g.getSlopeCount(), AutoTerrainGenerator::kSegmentCount);
    const float share = static_cast<float>(g.getRisingSlopeCount()) / static_cast<float>(g.getSlopeCount());
    // The ratio in the records is 0.5. The tolerance leaves room for chance, yet a generator that
    // favoured one direction would fall outside it.
    EXPECT_NEAR(share, 0.5f, 0.02f);
    // The last point is a tail set a fixed distance beyond the real end of the ground. Tests that
    // ask how far the map runs therefore look at the last but one.
    EXPECT_FLOAT_EQ(outline.back().x - outline[outline.size() - 2].x, AutoTerrainGenerator::kFarPointOffset);
}

TEST(AutoTerrainGeneratorTest, FuelCansAndCheckPointsGrowTheirGapsAsTheRecordsSay)
{
    // Outline from x 0 with a point every metre: the can gaps 50, 50, 55, 60 m from point 16,
    // the checkpoints at 50, 55, 60 m.
    const AutoTerrainGenerator g = generated(plainRecords(), 1, {0, 0}, {0, 0});
    const auto& outline = g.getOutline();
    const auto& cans = g.getGasIndex();
    ASSERT_GE(cans.size(), 4u);
    const float gaps[] = {50, 50, 55, 60};
    float ref = outline[16].x;
    // Cans are tried at every sixth point and points stand a metre apart, so a can may lie up to 6
    // m beyond its gap; the extra 0.1 takes up rounding. The reference moves to where the can
    // really lies, so these overshoots do not add up over the four gaps.
    for (size_t i = 0; i < 4; ++i)
    {
        const float gap = (outline[size_t(cans[i])].x - ref) / 80.0f;
        EXPECT_GT(gap, gaps[i]) << i;
        EXPECT_LE(gap, gaps[i] + 6.1f) << i << ": the first point 6 steps can reach";
        ref = outline[size_t(cans[i])].x;
    }
    const std::vector<Vec2> checkPoints = g.buildCheckPoints(0.0f);
    ASSERT_GE(checkPoints.size(), 3u);
    // Checkpoints come back in metres, so there is no division by 80 as for the cans. The third
    // one is expected at 50 + 5 * 2 = 60.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(checkPoints[i].x, 50.0f + 5.0f * static_cast<float>(i));
}

TEST(AutoTerrainGeneratorTest, TreesComeInGroupsOffThePitsAndASizeOfNoneMeansNoTrees)
{
    AutoTerrainRecords records = plainRecords();
    // The plain records have a group size of 0, and that alone has to keep trees away although a
    // gap and a range are given.
    EXPECT_TRUE(generated(records).getTreeIndex().empty());
    records.tree.groupSizeStart = records.tree.groupSizeFar = 2;
    // Pits are needed for the check on bridgeGap to mean something; the plain records have none.
    records.bridge.bridgeChance = 0.3f;
    const AutoTerrainGenerator g = generated(records);
    ASSERT_GT(g.getTreeIndex().size(), 10u);
    for (int i : g.getTreeIndex())
        EXPECT_FALSE(g.getOutline()[size_t(i)].bridgeGap);
    for (const StoneIndexInfo& s : g.getStoneIndex())
    {
        EXPECT_FALSE(g.getOutline()[size_t(s.pointIndex)].bridgeGap);
        // Start and Far are both 2 and the jitter is 0, so the group size cannot vary.
        EXPECT_EQ(s.count, 2);
    }
}

TEST(AutoTerrainGeneratorTest, StonesLieOnlyWhereTheGroundAroundThemIsGentle)
{
    // Steep slopes and waves with gentle stretches between; stones laid on a slope would
    // roll down into the next dip.
    AutoTerrainRecords records = plainRecords();
    // A rise of 160 over slopes 800 long averages 0.2, already above the 0.15 allowed around
    // stones. Gentle places are left mainly near crests and dips, so a generator that ignored the
    // steepness would be caught.
    records.terrain.heightStart = records.terrain.heightFar = 160.0f;
    records.terrain.hillChanceStart = records.terrain.hillChanceFar = 0.3f;
    records.terrain.waveSteepMinStart = records.terrain.waveSteepMinFar = 0.3f;
    records.terrain.waveSteepMaxStart = records.terrain.waveSteepMaxFar = 0.5f;
    records.stone.groupGapStart = records.stone.groupGapFar = 30.0f;
    const AutoTerrainGenerator g = generated(records);
    const auto& outline = g.getOutline();
    ASSERT_GT(g.getStoneIndex().size(), 20u) << "gentle places are found all along";
    for (const StoneIndexInfo& s : g.getStoneIndex())
    {
        const float x = outline[size_t(s.pointIndex)].x;
        float steepest = 0.0f;
        for (size_t i = 1; i < outline.size(); ++i)
        {
            const TerrainPoint& a = outline[i - 1];
            const TerrainPoint& b = outline[i];
            // A piece counts as soon as part of it lies within 240 points, or 3 m, of the stones,
            // even when both its ends are outside. Comparing end points alone would miss a long
            // piece that spans the window.
            if (b.x >= x - 240.0f && a.x <= x + 240.0f)
                steepest = std::max(steepest, std::fabs(b.y - a.y) / (b.x - a.x));
        }
        EXPECT_LE(steepest, 0.15f + 1e-4f) << "stones at " << x / 80.0f << " m";
        // Nor at the foot of a climb or on a rise, where a car meeting them stalls on them.
        float steepestRise = 0.0f;
        // The look ahead covers 960 points, or 12 m, and keeps the sign of the slope, so descents
        // count as 0 and only climbs can break the limit. It starts with the piece that leaves the
        // stones' own point.
        for (size_t i = size_t(s.pointIndex) + 1; i < outline.size() && outline[i - 1].x < x + 960.0f; ++i)
            steepestRise = std::max(steepestRise, (outline[i].y - outline[i - 1].y) / (outline[i].x - outline[i - 1].x));
        EXPECT_LE(steepestRise, 0.1f + 1e-4f) << "a climb beyond the stones at " << x / 80.0f << " m";
    }
}

TEST(AutoTerrainGeneratorTest, ASeedMakesTheSameMapEveryTime)
{
    const AutoTerrainGenerator a = generated(plainRecords(), 5);
    const AutoTerrainGenerator b = generated(plainRecords(), 5);
    // The sizes are compared first because the loop indexes both outlines. The heights are then
    // compared exactly, not within a tolerance: the same draws put through the same arithmetic
    // give the same floats.
    ASSERT_EQ(a.getOutline().size(), b.getOutline().size());
    for (size_t i = 0; i < a.getOutline().size(); ++i)
        ASSERT_EQ(a.getOutline()[i].y, b.getOutline()[i].y) << i;
}

/// Records that use every segment kind, a cave ceiling, jittered gaps and every object kind,
/// so a digest of what they generate pins the generator's whole output.
AutoTerrainRecords busyRecords(bool cave)
{
    // Starts from the plain records and replaces what should vary. Start and Far differ in many
    // places, so the ramps take part in the output, and jitters above 0 bring in additional draws.
    // Changing a number here changes the digests that are pinned further down.
    AutoTerrainRecords r = plainRecords();
    AutoTerrain_Config& t = r.terrain;
    t.heightStart = 120.0f;
    t.heightFar = 560.0f;
    t.heightRamp = t.mainRamp = t.ceilingRamp = 280000.0f;
    t.upSlopeRatio = 0.55f;
    t.hillChanceStart = t.hillChanceFar = 0.25f;
    t.waveChanceStart = 0.2f;
    t.waveChanceFar = 0.3f;
    t.stepChanceStart = 0.05f;
    t.stepChanceFar = 0.25f;
    t.ceilingGapStart = 440.0f;
    t.ceilingGapFar = 360.0f;
    t.cave = cave ? 1 : 0;
    r.tree = {"trees", "default", 3, 5, 120, 60, 0, 2, 4, 1, 3500};
    r.gas = {"gas", 100, 130, 40, 15};
    r.coin = {"coins", 50, 30, 10, 30, 120, 0.25f, 3000};
    r.bridge = {"bridges", "default", "default", 0.5f, 5, 9, 1, 0, 0, 4000, 5, 12, 0, 0.06f};
    r.checkPoint = {"cp", 300, 1, 80, 20, 10};
    r.stone = {"stones", 90, 45, 15, 2, 5, 0.3f, 4000};
    return r;
}

/// FNV-1a over the bytes of the values fed in.
class Digest
{
public:
    // Hashes the bytes as they lie in memory. A type with padding would bring in undefined bytes,
    // so structs that have any must be fed member by member. The result also depends on the width
    // of types such as size_t and on byte order, and 0.0 and -0.0 give different digests.
    template <class T> void add(const T& value)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        // The byte is mixed in before the multiplication; the other way round is a different FNV
        // variant and would change all pinned values.
        for (size_t i = 0; i < sizeof(T); ++i)
            m_hash = (m_hash ^ bytes[i]) * 1099511628211ull;
    }
    uint64_t value() const { return m_hash; }

private:
    uint64_t m_hash = 14695981039346656037ull;
};

/// Everything a map is built from: outline, ceiling, every index, the checkpoints, and where
/// the random sequence stands afterwards (the race draws on from there).
uint64_t digestOf(const AutoTerrainGenerator& g)
{
    Digest d;
    // Members go in one at a time because a bool after two floats leaves padding in the struct.
    for (const TerrainPoint& p : g.getOutline())
    {
        d.add(p.x);
        d.add(p.y);
        d.add(p.bridgeGap);
    }
    for (const Vec2& p : g.getCeiling())
        d.add(p);
    // The size goes in ahead of the entries so that an entry moving from one index to the next is
    // noticed: {1}, {2} and {1, 2}, {} hold the same numbers but differ in their sizes.
    for (const auto* index : {&g.getTreeIndex(), &g.getGasIndex(), &g.getBridgeStarts()})
    {
        d.add(index->size());
        for (int i : *index)
            d.add(i);
    }
    for (const CoinIndexInfo& c : g.getCoinIndex())
    {
        d.add(c.pointIndex);
        d.add(c.value);
    }
    for (const StoneIndexInfo& s : g.getStoneIndex())
    {
        d.add(s.pointIndex);
        d.add(s.count);
    }
    for (const auto& [start, end] : g.getBridgeEnds())
    {
        d.add(start);
        d.add(end);
    }
    for (const Vec2& c : g.buildCheckPoints(6.0f))
        d.add(c);
    // The next draw shows how many were made before it, even when an additional draw left no trace
    // in the map. It has to come last, and it moves the sequence on itself, so a second call for
    // the same generator gives another digest.
    d.add(lrand48());
    return d.value();
}

TEST(AutoTerrainGeneratorTest, AMapIsBuiltExactlyAsBeforeForItsSeed)
{
    // Taken from the generator as races and replays were recorded with it: a change to any
    // point, index, checkpoint or to the number of random draws moves a digest. (Retaken when
    // stones stopped being laid just before a rise.)
    struct Case
    {
        bool cave;
        long seed;
        uint64_t digest;
    };
    const Case cases[] = {
        {false, 1, 0x194eb120dcd25acaull},
        {false, 2, 0x067ca8b8d4e775afull},
        {true, 1, 0xdb0448aa81fdd1c5ull},
        {true, 2, 0x3566fd5a6e294766ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.cave ? "cave" : "open") << " seed " << c.seed);
        const AutoTerrainGenerator g = generated(busyRecords(c.cave), c.seed);
        // If an object kind were missing from the map, its index would add next to nothing to the
        // digest and changes to that kind would go unseen.
        ASSERT_FALSE(g.getBridgeStarts().empty() || g.getTreeIndex().empty() || g.getStoneIndex().empty() ||
                     g.getCoinIndex().empty() || g.getGasIndex().empty());
        EXPECT_EQ(c.cave, !g.getCeiling().empty());
        const uint64_t digest = digestOf(g);
        // The message prints the new value in the form the table uses, so that it can be carried
        // over when the output is meant to change.
        EXPECT_EQ(digest, c.digest) << std::hex << "0x" << digest;
    }
}

// ---- bad records -----------------------------------------------------------------------------

TEST(AutoTerrainGeneratorTest, UnusableRecordsAreMendedAndTheMapStillComesOut)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        // A plain function pointer can be made only from a lambda that captures nothing, so NaN
        // and infinity are passed in as arguments rather than taken from the test.
        void (*spoil)(AutoTerrainRecords&, float, float);
    };
    const std::vector<Case> cases = {
        {"bridge chance of 1", [](AutoTerrainRecords& r, float, float) { r.bridge.bridgeChance = 1.0f; }},
        {"bridge chance above 1", [](AutoTerrainRecords& r, float, float) { r.bridge.bridgeChance = 7.0f; }},
        {"zero unit length", [](AutoTerrainRecords& r, float, float) { r.terrain.unitLength = 0.0f; }},
        {"negative wave widths",
         [](AutoTerrainRecords& r, float, float) {
             r.terrain.waveChanceStart = r.terrain.waveChanceFar = 1.0f;
             r.terrain.waveWidthMinStart = r.terrain.waveWidthMaxStart = -5.0f;
         }},
        {"zero gap lengths", [](AutoTerrainRecords& r, float, float) { r.bridge.gapLengthStart = r.bridge.gapLengthFar = 0; }},
        {"zero object gaps",
         [](AutoTerrainRecords& r, float, float) {
             r.gas.gapStart = 0;
             r.stone.groupGapStart = 0;
             r.checkPoint.distanceStart = -3;
         }},
        {"negative counts",
         [](AutoTerrainRecords& r, float, float) {
             r.stone.groupSizeStart = -3;
             r.tree.groupSizeStart = -2;
             r.gas.fuelValue = -1;
         }},
        {"not a number and infinity",
         [](AutoTerrainRecords& r, float n, float i) {
             r.terrain.heightStart = n;
             r.terrain.heightFar = i;
             r.terrain.waveSteepMaxFar = -i;
             r.bridge.slopeFar = n;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        AutoTerrainRecords records = plainRecords();
        // Bridges are switched on before the record is spoiled. The cases with bad gap lengths or
        // slopes then have bridges to act on, and the cases that spoil the chance itself still
        // overwrite this value.
        records.bridge.bridgeChance = 0.1f;
        c.spoil(records, nan, inf);
        // mend() returns how many values it had to change. It runs before generate(), as the
        // generator is given the mended records and not the raw ones; the second call at the end
        // must find nothing left to do.
        EXPECT_GT(records.mend(), 0);
        EXPECT_TRUE(log.saw("is unusable"));
        const AutoTerrainGenerator g = generated(records);
        EXPECT_EQ(g.getSegmentsMade(), AutoTerrainGenerator::kSegmentCount);
        const auto& outline = g.getOutline();
        // One NaN height would spread to all points after it, since each piece starts where the
        // last one ended.
        for (size_t i = 0; i < outline.size(); ++i)
            ASSERT_TRUE(std::isfinite(outline[i].x) && std::isfinite(outline[i].y)) << i;
        // 100000 points are 1250 m. The last but one point is used because the last is the tail
        // that stands far off by design.
        EXPECT_GT(outline[outline.size() - 2].x, 100000.0f) << "the map runs on for kilometres";
        EXPECT_LT(g.getStoneIndex().size() + g.getGasIndex().size(), 3000u) << "objects at every step";
        EXPECT_EQ(records.mend(), 0) << "mended records stay as they are";
    }
}

// ---- the level object ------------------------------------------------------------------------

const std::vector<std::string> kConfigLines = {
    "#CONFIG",
    "name,unit,hs,hf,hr,up,hill,wave,wmin,wmax,smin,smax,mr,cgf,cgs,cwf,cr,crf,step,u,u,cave,tree,gas,coin,bridge,cp,stone",
    "open,10,1,1,4000,0.5,0/0,0/0,8/8,14/14,0.1/0.1,0.2/0.2,4000,12,12,1,4000,0.5,0/0,0/0,0/0,0,t,g,c,b,p,s",
    "cavern,10,1,1,4000,0.5,0/0,0/0,8/8,14/14,0.1/0.1,0.2/0.2,4000,12,12,1,4000,0.5,0/0,0/0,0/0,1,t,g,c,b,p,s",
    "#TREEPARAM", "name,p,hmin,hmax,gs,gf,u,ss,sf,sj,r", "t,default,3,5,50,50,0,2,2,0,4000",
    "#GASPARAM", "name,v,gs,gi,gj", "g,100,50,5,0",
    "#COINPARAM", "name,gs,gf,gj,vs,vf,vj,r", "c,40,40,0,10,10,0,3000",
    "#BRIDGEPARAM", "name,p,r,pc,ls,lf,lj,u,u,r,ss,sf,u,bc", "b,default,default,0.5,5,5,0,0,0,4000,3,3,0,0.2",
    "#CHECKPOINTPARAM", "name,vs,vi,ds,di,dj", "p,300,1,50,5,0",
    "#STONEPARAM", "name,gs,gf,gj,ss,sf,sj,r", "s,60,60,0,2,2,0,4000",
};

// Builds an AutoTerrain in an empty game, without a race or picture files. SetUp() loads the small
// configuration above and registers pictures under the keys the themes look up; make() turns a
// start edge into a terrain, and cameraAt() stands in for the race by moving the camera and
// calling update().
class AutoTerrainNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* theme : {"testtheme", AutoTerrain::kCaveTheme})
        {
            addPicture(std::string(theme) + "/fill.png", 64, 64);
            addPicture(std::string(theme) + "/surface.png", 128, 32);
        }
        addPicture(CaveTheme::ceilingPicture(CaveTheme::kFolder), 128, 32);
        // The loader is shared by the process, so its records are replaced here for each test,
        // including after a test that loaded a broken configuration.
        ASSERT_TRUE(AutoTerrainConfigLoader::getInstance()->initFromLines(kConfigLines, "terrain.csv"));
        m_game = GameNode::createEmpty();
        ASSERT_NE(m_game.get(), nullptr);
    }

    static void addPicture(const std::string& key, int width, int height)
    {
        // Four bytes per pixel, so a 64 by 64 picture takes 16384. The content does not matter to
        // these tests, but the size does: texture coordinates are worked out from it.
        eng::Texture2D* texture = eng::Texture2D::createWithPixels(
            std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 200), width, height);
        eng::Director::getInstance()->getTextureCache()->addTexture(key, texture);
    }

    /// A start edge from (-10, 4) to (20, 4) m, as the endless levels have it.
    b2Body* startBody(bool withEdge = true)
    {
        b2BodyDef def;
        def.position.Set(5.0f, 4.0f);
        b2Body* body = m_game->getWorld()->CreateBody(&def);
        if (withEdge)
        {
            b2EdgeShape edge;
            // The vertices are relative to the body at x 5, which gives 5 + 15 = 20 and 5 - 15 =
            // -10 in the world. The right end comes first, so a terrain that took vertex 1 for the
            // left end would start in the wrong place.
            Box2dCompat::setEdge(edge, b2Vec2(15.0f, 0.0f), b2Vec2(-15.0f, 0.0f));
            body->CreateFixture(&edge, 0.0f);
        }
        return body;
    }

    AutoTerrain* make(const std::string& record)
    {
        // The layout is drawn inside initWithBody(), so the seed has to be set before it. The
        // record name and the theme come first for the same reason: both are needed when the
        // ground is built. The digests of the streaming test hold for this seed.
        srand48(3);
        auto* terrain = makeBodyNode<AutoTerrain>();
        terrain->setParameters({{"value", record}});
        terrain->setTheme("testtheme");
        if (!terrain->initWithBody(startBody(), m_game.get()))
            return nullptr;
        m_game->addBodyNode(terrain, 0);
        return terrain;
    }

    /// The camera following a car at `carX` points at `zoom`, then one update.
    void cameraAt(AutoTerrain* terrain, float carX, float zoom = 1.0f)
    {
        // Puts the car a quarter of the view from the left edge, scaled by the zoom. In a view 960
        // wide a car at 480 gives a layer position of 240 - 480 = -240 at zoom 1, and half of that
        // at zoom 0.5.
        const float quarter = 0.25f * eng::Director::getInstance()->getVisibleSize().width;
        m_game->getWorldLayer()->setPositionX(zoom * (quarter - carX));
        terrain->setCameraScale(zoom);
        terrain->setCarPosition(Vec2(carX, 400.0f));
        // The zoom and the car's position are set before the update, which works out the visible
        // stretch from them; in the other order it would lag one call behind.
        terrain->update(1.0f / 60.0f);
    }

    static int edgeCount(b2Body* body)
    {
        int n = 0;
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
            n += f->GetType() == b2Shape::e_edge ? 1 : 0;
        return n;
    }

    // Members are destroyed in reverse order, so the game and its nodes go first, then the log
    // capture and last the host they ran on. Keep the host at the top.
    eng::TestHost m_host;
    testsupport::LogCapture m_log;
    eng::RefPtr<GameNode> m_game;
};

TEST_F(AutoTerrainNodeTest, TheStartEdgeGivesWayToAGeneratedGroundAtTheOrigin)
{
    AutoTerrain* terrain = make("open");
    ASSERT_NE(terrain, nullptr);
    EXPECT_TRUE(terrain->isGenerated());
    EXPECT_EQ(terrain->getBodyNodeType(), kBodyNodeGround);
    const auto& outline = terrain->getOutline();
    EXPECT_FLOAT_EQ(outline[0].x, -800.0f) << "point 0 is the left end of the start edge";
    EXPECT_FLOAT_EQ(outline[0].y, 320.0f);
    // The first slope is 800 points long in ten steps, so its first point stands 80 points beyond
    // the right end of the start edge at 1600.
    EXPECT_NEAR(outline[1].x, 1600.0f + 80.0f, 1.0f) << "generation goes on from the right end";
    b2Body* body = terrain->getBody();
    EXPECT_EQ(body->GetType(), b2_staticBody);
    EXPECT_EQ(body->GetPosition(), b2Vec2(0.0f, 0.0f));
    // The start body must be gone from the world: left in place, its edge would lie on top of the
    // new ground.
    EXPECT_EQ(m_game->getWorld()->GetBodyCount(), 2) << "the drag anchor and the new ground only";
    EXPECT_TRUE(m_log.saw("---autoTerrain MaxDistance:"));
}

TEST_F(AutoTerrainNodeTest, AStartWithoutEdgeOrAConfigurationWithoutTerrainIsRefused)
{
    auto* terrain = makeBodyNode<AutoTerrain>();
    EXPECT_FALSE(terrain->initWithBody(startBody(false), m_game.get()));
    EXPECT_TRUE(m_log.saw("carries no edge"));

    // Loading lines that hold a fuel can section alone has to empty the list of terrains, not keep
    // those of SetUp(). Otherwise the refusal below would never be reached.
    ASSERT_TRUE(AutoTerrainConfigLoader::getInstance()->initFromLines({"#GASPARAM", "h", "g,1,1,1,1"}, "terrain.csv"));
    ASSERT_TRUE(AutoTerrainConfigLoader::getInstance()->terrainConfigs().empty());
    auto* bare = makeBodyNode<AutoTerrain>();
    EXPECT_FALSE(bare->initWithBody(startBody(), m_game.get()));
    EXPECT_TRUE(m_log.saw("holds no terrain record"));
}

TEST_F(AutoTerrainNodeTest, ARecordNameTheFileLacksFallsBackToTheFirstRecord)
{
    AutoTerrain* terrain = make("nowhere");
    ASSERT_NE(terrain, nullptr);
    EXPECT_TRUE(m_log.saw("no terrain record 'nowhere'"));
    EXPECT_EQ(terrain->getGenerator().getRecords().terrain.name, "open");
}

TEST_F(AutoTerrainNodeTest, EdgesFollowTheCameraAndStayOnceBuilt)
{
    AutoTerrain* terrain = make("open");
    ASSERT_NE(terrain, nullptr);
    cameraAt(terrain, 480.0f);
    const int first = terrain->getBuiltEdgeCount();
    EXPECT_EQ(first, terrain->getRightIndex() - 1);
    // The built ground has to run beyond what is on the screen, so that a car never meets its end
    // between two updates.
    EXPECT_GT(terrain->getOutline()[size_t(terrain->getRightIndex())].x,
              1.5f * eng::Director::getInstance()->getVisibleSize().width - 800.0f);
    EXPECT_LE(edgeCount(terrain->getBody()), first);

    cameraAt(terrain, 40000.0f);
    const int far = terrain->getBuiltEdgeCount();
    // The camera moves on by 39520 points, close to 500 steps of 80. Pits are crossed in fewer and
    // longer steps, which is why the bound is a loose 300.
    EXPECT_GT(far, first + 300);
    EXPECT_GT(terrain->getLeftIndex(), 0);
    EXPECT_GT(terrain->getSurfaceLength(), 30000.0f);

    cameraAt(terrain, 480.0f);
    EXPECT_EQ(terrain->getBuiltEdgeCount(), far) << "going back takes nothing away";
    // The visible range and the surface length go back with the camera, while the built edges
    // stay. Bodies behind the car therefore keep their ground.
    EXPECT_EQ(terrain->getLeftIndex(), 0);
    EXPECT_FLOAT_EQ(terrain->getSurfaceLength(), 0.0f);
}

TEST_F(AutoTerrainNodeTest, ACaveStreamsItsCeilingAndDrawsItWithTheCavePictures)
{
    AutoTerrain* terrain = make("cavern");
    ASSERT_NE(terrain, nullptr);
    // make() asked for "testtheme"; the cave flag of the record has to win over it.
    EXPECT_EQ(terrain->getGroundTheme(), AutoTerrain::kCaveTheme);
    cameraAt(terrain, 5000.0f);
    EXPECT_GT(terrain->getCeilingBuiltEdgeCount(), 10);
    ASSERT_NE(terrain->getCeilingStrip(), nullptr);
    EXPECT_GT(terrain->getCeilingStrip()->getVertexCount(), 20u);
    EXPECT_GT(terrain->getCeilingSurfaceStrip()->getVertexCount(), 20u);
    const eng::TextureCache* textures = eng::Director::getInstance()->getTextureCache();
    EXPECT_EQ(terrain->getCeilingSurfaceStrip()->getTexture(), textures->getTextureForKey("cave/ceiling.png"))
        << "the ceiling's rim has the cave's ceiling picture";
    EXPECT_EQ(terrain->getSurfaceStrip()->getTexture(), textures->getTextureForKey("cave/surface.png"));
    // The ceiling stands above the ground all along the visible stretch.
    const auto& ceiling = terrain->getGenerator().getCeiling();
    const auto& ground = terrain->getOutline();
    size_t g = 0;
    for (const Vec2& c : ceiling)
    {
        if (c.x < 400.0f || c.x > 30000.0f)
            continue;
        // Both lines run from left to right, so g only ever moves forward and stops at the last
        // ground point not beyond the ceiling point. One pass over both lists is enough.
        while (g + 1 < ground.size() && ground[g + 1].x <= c.x)
            ++g;
        EXPECT_GT(c.y, ground[g].y + 300.0f) << "at x " << c.x;
    }

    AutoTerrain* open = make("open");
    cameraAt(open, 5000.0f);
    EXPECT_EQ(open->getCeilingStrip(), nullptr);
    EXPECT_EQ(open->getCeilingBuiltEdgeCount(), 0);
}

TEST(AutoTerrainStripTest, TheSurfaceBandSamplesItsPictureWithinTheOuterRowsCentres)
{
    // The picture repeats both ways: a v of 0 or 1 at an edge blends its top and bottom rows
    // into a dashed line along the band.
    const std::vector<Vec2> points{{0, 0}, {100, 0}, {200, 30}};
    for (const bool ceiling : {false, true})
    {
        SCOPED_TRACE(ceiling ? "ceiling" : "ground");
        // The buffers have room for eight vertices while three points need six, which shows that
        // the returned count follows the points and not the space.
        std::vector<Vec2> positions(8);
        std::vector<Vec2> texCoords(8);
        const int count = AutoTerrain::buildSurfaceStrip(points.data(), 0, 2, ceiling, 0.0f, 128.0f, 32.0f,
                                                         positions.data(), texCoords.data(), 8);
        ASSERT_EQ(count, 6);
        for (int i = 0; i < count; i += 2)
        {
            // Outside first along the ground, inside first along a ceiling.
            const Vec2 outside = texCoords[size_t(i + (ceiling ? 1 : 0))];
            const Vec2 inside = texCoords[size_t(i + (ceiling ? 0 : 1))];
            // Half a row of a picture 32 high is 0.5 / 32 = 0.015625, so the band runs from there
            // to 0.984375. These are the centres of the outermost rows, where no blending with the
            // opposite edge takes place.
            EXPECT_FLOAT_EQ(outside.y, 0.5f / 32.0f) << "pair " << i / 2;
            EXPECT_FLOAT_EQ(inside.y, 1.0f - 0.5f / 32.0f) << "pair " << i / 2;
        }
    }
}

TEST(AutoTerrainStripTest, TheBandKeepsItsWidthAndBisectsEveryCorner)
{
    // Each pair spans the picture's height along the outline's inward normal; at an inner
    // point that normal lies halfway between the two pieces' normals, also where the ground
    // drops straight into a pit or turns back on itself.
    struct Case
    {
        const char* name;
        std::vector<Vec2> points;
    };
    // The last two cases are the hard ones. In a pit wall dx is 0, so a slope dy / dx cannot be
    // used. When turning back the two normals are almost opposite and nearly cancel out; the 0.001
    // keeps their sum from being zero, so that a direction is left.
    const Case cases[] = {
        {"straight", {{0, 0}, {100, 0}, {200, 0}}},
        {"rise", {{0, 0}, {100, 0}, {200, 30}}},
        {"crest", {{0, 0}, {100, 50}, {200, 0}}},
        {"pit wall", {{0, 0}, {100, 0}, {100, -120}, {150, -120}}},
        {"turning back", {{0, 0}, {100, 0}, {0, 0.001f}}},
    };
    constexpr float kHeight = 32.0f;
    for (const Case& c : cases)
    {
        for (const bool ceiling : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (ceiling ? ", ceiling" : ", ground"));
            const int last = int(c.points.size()) - 1;
            std::vector<Vec2> positions(c.points.size() * 2);
            std::vector<Vec2> texCoords(positions.size());
            const int count = AutoTerrain::buildSurfaceStrip(c.points.data(), 0, last, ceiling, 0.0f, 128.0f, kHeight,
                                                             positions.data(), texCoords.data(), int(positions.size()));
            ASSERT_EQ(count, int(positions.size()));
            // The inward unit normal of piece k: below the ground, above a ceiling.
            const auto normalOf = [&](int k) {
                // The piece's direction is turned by a quarter: for a piece running right, (100,
                // 0), the ground's normal is (0, -1) and the ceiling's (0, 1). Dividing by the
                // length fails for two equal points, so the cases have none.
                const Vec2 d = c.points[size_t(k + 1)] - c.points[size_t(k)];
                const Vec2 n = ceiling ? Vec2(-d.y, d.x) : Vec2(d.y, -d.x);
                return n / n.length();
            };
            for (int i = 0; i <= last; ++i)
            {
                const Vec2 outside = positions[size_t(2 * i + (ceiling ? 1 : 0))];
                const Vec2 inside = positions[size_t(2 * i + (ceiling ? 0 : 1))];
                const Vec2 across = inside - outside;
                EXPECT_NEAR(across.length(), kHeight, 1e-3f) << "point " << i;
                const Vec2 n = across / across.length();
                // The outer vertex lies kSurfaceOutset beyond the outline on the open side, hence
                // the minus against the inward normal.
                EXPECT_NEAR((outside - c.points[size_t(i)]).dot(n), -AutoTerrain::kSurfaceOutset, 1e-3f) << "point " << i;
                // The first and the last point touch one piece only. The clamping picks that piece
                // for both sides, so the bisector there is simply its normal.
                const Vec2 before = normalOf(std::max(i - 1, 0));
                const Vec2 after = normalOf(std::min(i, last - 1));
                EXPECT_NEAR(n.dot(before), n.dot(after), 1e-4f) << "point " << i << " is no bisector";
                // The opposite direction would bisect the corner just as well, so the sign is
                // checked too. When turning back, the right answer is close to 0 for both pieces,
                // which is what the small negative allowance is for.
                EXPECT_GE(n.dot(before), -1e-4f) << "point " << i << " points out of the rock";
            }
        }
    }
}

TEST_F(AutoTerrainNodeTest, StripsCoverTheVisibleStretchAndAreBoundedWhenZoomedFarOut)
{
    AutoTerrain* terrain = make("open");
    ASSERT_NE(terrain, nullptr);
    const auto& outline = terrain->getOutline();
    // The fill's vertex pairs stand on the outline points it covers, from its first on.
    const auto firstLaid = [&] {
        const float x = terrain->getFillStrip()->getPositions().front().x;
        return int(std::find_if(outline.begin(), outline.end(), [x](const TerrainPoint& p) { return p.x == x; }) -
                   outline.begin());
    };
    // The strip is laid with a margin around the view, so its first point may come before the left
    // index and its last after the right one. The test allows up to four margins on top of the
    // visible points, which keeps the strip from growing as the camera moves on.
    const auto check = [&](float carX) {
        SCOPED_TRACE(carX);
        cameraAt(terrain, carX);
        const int first = firstLaid();
        // There are two vertices for each outline point.
        const int laid = int(terrain->getFillStrip()->getVertexCount() / 2);
        EXPECT_LE(first, terrain->getLeftIndex());
        EXPECT_GE(first + laid - 1, terrain->getRightIndex()) << "the strips cover the whole view";
        EXPECT_LE(laid, terrain->getRightIndex() - terrain->getLeftIndex() + 1 + 4 * AutoTerrain::kStripMargin);
        EXPECT_EQ(terrain->getSurfaceStrip()->getVertexCount(), size_t(2 * laid));
        // The surface picture runs on along the outline's length wherever the strip starts.
        const float u = terrain->getSurfaceStrip()->getTexCoords()[size_t(2 * (terrain->getLeftIndex() - first))].x;
        // The surface picture is 128 points wide, so u * 128 is a length along the outline. At the
        // left index it must equal the length the terrain keeps, or the picture would jump
        // whenever the strip is laid anew.
        EXPECT_NEAR(u * 128.0f, terrain->getSurfaceLength(), 1.0f);
    };
    check(3000.0f);
    const eng::Vec2 firstVertex = terrain->getSurfaceStrip()->getPositions().front();
    // 200 points further on the view is still inside the margin laid before, so the vertices must
    // be left as they are. An unchanged first vertex shows that they were.
    cameraAt(terrain, 3200.0f);
    EXPECT_EQ(terrain->getSurfaceStrip()->getPositions().front(), firstVertex) << "a few steps on: not laid again";
    check(40000.0f);
    check(39000.0f);
    check(1000.0f);
    EXPECT_FALSE(m_log.saw("lowerCount > 30000"));

    cameraAt(terrain, 3000.0f, 0.001f); // a thousand screens at once
    // With two vertices a point, more than half the limit in visible points cannot fit. This makes
    // sure that the case really goes over the limit before the cut is checked.
    EXPECT_GT(terrain->getRightIndex() - terrain->getLeftIndex(), AutoTerrain::kMaxStripVertices / 2);
    // The fill is cut off at the limit instead of writing past it, and the log line tells that
    // part of the view is left bare.
    EXPECT_EQ(terrain->getFillStrip()->getVertexCount(), size_t(AutoTerrain::kMaxStripVertices));
    EXPECT_LE(terrain->getSurfaceStrip()->getVertexCount(), size_t(AutoTerrain::kMaxStripVertices));
    EXPECT_TRUE(m_log.saw("lowerCount > 30000"));
}

TEST_F(AutoTerrainNodeTest, TheActivationListForgetsWhatItIsToldAndOnlyThat)
{
    AutoTerrain* terrain = make("open");
    ASSERT_NE(terrain, nullptr);
    cameraAt(terrain, 60000.0f);
    ASSERT_FALSE(terrain->getActivationList().empty());
    const size_t listed = terrain->getActivationList().size();

    auto* stranger = makeBodyNode<CheckPointNode>();
    EXPECT_FALSE(terrain->removeNodePosInfo(stranger)) << "never listed";
    EXPECT_EQ(terrain->getActivationList().size(), listed);

    // The reference keeps the node alive once the list lets go of it; the later comparisons and
    // the second removal need a node that still exists.
    const eng::RefPtr<BodyNode> first = terrain->getActivationList().front().node;
    EXPECT_TRUE(terrain->removeNodePosInfo(first.get()));
    EXPECT_EQ(terrain->getActivationList().size(), listed - 1);
    for (const auto& info : terrain->getActivationList())
        EXPECT_NE(info.node.get(), first.get());
    EXPECT_FALSE(terrain->removeNodePosInfo(first.get())) << "forgotten once";
}

TEST_F(AutoTerrainNodeTest, StreamingBuildsTheSameBodiesInTheSameOrderAsBefore)
{
    // The camera runs along the map in frame-sized steps and back a little, as a race's does;
    // every body of the world, its place and its fixtures (in the world's order) are digested.
    struct Case
    {
        const char* record;
        uint64_t digest;
    };
    const Case cases[] = {{"open", 0x90b23ec6eccbdbffull}, {"cavern", 0x41b7383881d13682ull}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.record);
        // Each record gets a world of its own, because all bodies of the world go into the digest
        // and those of the terrain before would change it.
        m_game = GameNode::createEmpty();
        AutoTerrain* terrain = make(c.record);
        ASSERT_NE(terrain, nullptr);
        // The checkpoints are laid out before the camera moves, as part of the fixed order of
        // calls that the digest stands for.
        terrain->initCheckPointPosIndex(6.0f);
        // 37 points a step give 1082 updates, small enough for edges and objects to come in a few
        // at a time. From 20000 on the smaller zoom widens the view in the middle of the run, so
        // the stretch jumps ahead once.
        for (float x = 0.0f; x < 40000.0f; x += 37.0f)
            cameraAt(terrain, x, x > 20000.0f ? 0.6f : 1.0f);
        // The way back checks that nothing is built twice and that the range shrinks again at its
        // right end.
        cameraAt(terrain, 30000.0f);
        Digest d;
        // Box2D puts new bodies and fixtures at the front of its lists, so walking them shows the
        // order of creation as well as the contents. That order affects contact solving, so it is
        // pinned too.
        for (b2Body* body = m_game->getWorld()->GetBodyList(); body; body = body->GetNext())
        {
            d.add(body->GetType());
            d.add(body->GetPosition());
            for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
            {
                d.add(f->GetType());
                d.add(f->GetFriction());
                d.add(f->GetFilterData().groupIndex);
                // Edges add their end points and circles their radius. Other shapes take part with
                // their type, friction and filter group alone.
                if (f->GetType() == b2Shape::e_edge)
                {
                    const auto* edge = static_cast<const b2EdgeShape*>(f->GetShape());
                    d.add(edge->m_vertex1);
                    d.add(edge->m_vertex2);
                }
                else if (f->GetType() == b2Shape::e_circle)
                {
                    d.add(f->GetShape()->m_radius);
                }
            }
        }
        for (const auto& info : terrain->getActivationList())
        {
            d.add(info.position);
            d.add(info.node->getActiveFlag());
        }
        d.add(terrain->getLeftIndex());
        d.add(terrain->getRightIndex());
        d.add(terrain->getSurfaceLength());
        d.add(lrand48());
        EXPECT_EQ(d.value(), c.digest) << std::hex << "0x" << d.value();
    }
}

// ---- in the race -----------------------------------------------------------------------------

class AutoTerrainRaceTest : public testsupport::RaceFixture<>
{
protected:
    // Returns null both when the scene is refused and when there is not exactly one race after the
    // first frame, so callers need a single check.
    RaceGameNode* start(const std::string& mapKey)
    {
        eng::Scene* scene = RaceGameNode::scene(mapKey, {m_carId});
        if (!scene)
            return nullptr;
        m_host.runScene(scene);
        m_host.runFrames(1);
        const auto races = m_host.findNodesOfClass<RaceGameNode>();
        return races.size() == 1 ? races.front() : nullptr;
    }
};

TEST_F(AutoTerrainRaceTest, AnEndlessRaceDrivesOnGeneratedGroundWithTheCameraOnTheCar)
{
    srand48(1);
    RaceGameNode* race = start("endless1");
    ASSERT_NE(race, nullptr);
    AutoTerrain* terrain = race->getAutoTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->getTerrainName(), "endless1");
    EXPECT_FALSE(terrain->getCheckPoints().empty()) << "laid out once the car stood";
    race->setAutoDriver(std::make_unique<AutoDriver>());
    m_host.runFrames(60 * 40);

    const Vec2 car = race->getHero()->getPosition();
    // 2000 points are 25 m. Beyond the page there is no ground from the level file, so a car that
    // far on must have driven on generated ground.
    EXPECT_GT(car.x, race->getLevelSize().width + 2000.0f) << "well past the level file's page";
    EXPECT_FLOAT_EQ(terrain->getCameraScale(), race->getZoom());
    // The camera keeps the car a quarter screen from the left, past the page's right edge.
    const eng::Layer* world = race->getWorldLayer();
    const float quarter = 0.25f * eng::Director::getInstance()->getVisibleSize().width;
    const float halfWidth = 0.5f * world->getContentSize().width;
    const float zoom = race->getZoom();
    // The layer is scaled about its middle, which shifts its left edge by (1 - zoom) * halfWidth;
    // the last term takes this out again. For a layer 960 wide at zoom 0.5 that is 240 points. The
    // tolerance is in world points and so shrinks with the zoom.
    EXPECT_NEAR(world->getPositionX(), zoom * (quarter - car.x) - (1.0f - zoom) * halfWidth, 20.0f * zoom);

    // Every sign passed on new ground paid its value: cpEasy's 10, 12, 14, ... in order.
    int passed = 0;
    for (const Vec2& sign : terrain->getCheckPoints())
        passed += sign.x * 80.0f < car.x - 40.0f ? 1 : 0;
    ASSERT_GE(passed, 2);
    int paid = 0;
    // Three signs passed make 10 + 12 + 14 = 36. At least two are asked for above, because one
    // alone would not show the value growing.
    for (int i = 0; i < passed; ++i)
        paid += 10 + 2 * i;
    EXPECT_EQ(race->getRaceExp(), paid);
}

TEST_F(AutoTerrainRaceTest, AnEndlessMapWhoseGroundCannotBeBuiltIsNoRace)
{
    ASSERT_TRUE(AutoTerrainConfigLoader::getInstance()->initFromLines({"#GASPARAM", "h", "g,1,1,1,1"}, "terrain.csv"));
    // The terrain refuses to build without a terrain record, and the refusal has to come through
    // as no scene at all rather than a race without ground.
    EXPECT_EQ(RaceGameNode::scene("endless1", {m_carId}), nullptr);
    ASSERT_TRUE(AutoTerrainConfigLoader::getInstance()->init()); // the staged file for what follows
}

} // namespace

namespace
{

TEST_F(AutoTerrainRaceTest, ACaveRaceDrawsItsCeilingInViewAboveTheCar)
{
    srand48(1);
    RaceGameNode* race = start("endless4");
    ASSERT_NE(race, nullptr);
    AutoTerrain* terrain = race->getAutoTerrain();
    ASSERT_NE(terrain, nullptr);
    ASSERT_TRUE(terrain->getGenerator().isCave());
    race->setAutoDriver(std::make_unique<AutoDriver>());
    m_host.runFrames(60 * 20);
    // On to where the roof hangs low enough for the picture: over a hill it stands 10 m
    // above the hill's ends, higher than the camera can lift with the car in the picture.
    const float height = eng::Director::getInstance()->getVisibleSize().height;
    // The room is what the picture shows above the car when the camera holds it at its lowest
    // place, turned into world points by the zoom, less the ceiling's margin and 40 points to
    // spare. A place with no ceiling overhead counts as too high as well, so the wait goes on
    // there.
    const auto roofTooHigh = [&] {
        const Vec2 car = race->getHero()->getPosition();
        float ceiling = 0.0f;
        const float room = (1.0f - RaceCamera::kCaveCarFloor) * height / race->getZoom() -
                           AutoTerrain::kCeilingViewMargin - 40.0f;
        return !terrain->getGenerator().ceilingHeightAt(car.x, ceiling) || ceiling - car.y > room;
    };
    // Drives on in half seconds, for 20 seconds at most. The assertion after it tells a roof that
    // never came low from a fault in the drawing.
    for (int i = 0; i < 40 && roofTooHigh(); ++i)
        m_host.runFrames(30);
    ASSERT_FALSE(roofTooHigh());
    // Had the race ended on the way, the camera would no longer be sure to follow the car and the
    // checks below would mean nothing.
    ASSERT_EQ(race->getRaceState(), RaceGameNode::kRunning);

    auto* renderer = dynamic_cast<eng::NullRenderer*>(eng::Director::getInstance()->getRenderer());
    ASSERT_NE(renderer, nullptr);
    const eng::Size screen = eng::Director::getInstance()->getVisibleSize();
    const eng::Texture2D* fill = terrain->getCeilingStrip()->getTexture();
    const eng::Texture2D* surface = terrain->getCeilingSurfaceStrip()->getTexture();
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(surface, nullptr);
    // The ground and the ceiling share the cave's fill: the ceiling's calls are the ones whose
    // fill reaches above the picture; its rim has a picture of its own.
    EXPECT_EQ(surface->getPath(), CaveTheme::ceilingPicture(CaveTheme::kFolder));
    int surfaces = 0;
    bool ceilingFillInView = false;
    float ceilingLowest = std::numeric_limits<float>::max();
    for (const eng::NullRenderer::DrawCall& call : renderer->getLastFrameDrawCalls())
    {
        if (call.kind != eng::NullRenderer::DrawCall::Kind::Strip)
            continue;
        surfaces += call.texture == surface ? 1 : 0;
        if (call.texture != fill)
            continue;
        // Starts at the lowest float and not at 0, since a strip may lie below the picture
        // entirely.
        float top = -std::numeric_limits<float>::max();
        for (const eng::Vertex& v : call.vertices)
            top = std::max(top, v.y);
        if (top <= screen.height)
            continue; // the ground's fill, reaching down
        for (const eng::Vertex& v : call.vertices)
        {
            // Only vertices inside the picture count. The upper row of the ceiling's fill is
            // beyond the top edge, so what is found here is its lower line, and the smallest y is
            // where the roof comes closest to the car.
            if (v.x >= 0.0f && v.x <= screen.width && v.y >= 0.0f && v.y <= screen.height)
            {
                ceilingFillInView = true;
                ceilingLowest = std::min(ceilingLowest, v.y);
            }
        }
    }
    EXPECT_EQ(surfaces, 1) << "the ceiling's rim";
    EXPECT_TRUE(ceilingFillInView) << "the ceiling line lies in the picture";
    // ... and above the car, which the camera keeps off the bottom of the picture.
    const Vec2 car = race->getWorldLayer()->convertToWorldSpace(race->getHero()->getPosition());
    EXPECT_GT(ceilingLowest, car.y);
    EXPECT_GE(car.y, RaceCamera::kCaveCarFloor * screen.height - 1.0f);
}

TEST_F(AutoTerrainRaceTest, UnderACaveRoofTheDriverReadsTheGroundNotTheRoof)
{
    // The roof stands 4.5-5.5 m over the ground: a driver reading it as the ground braked on
    // climbs it took for descents and stalled.
    srand48(3);
    RaceGameNode* race = start("endless4");
    ASSERT_NE(race, nullptr);
    race->setAutoDriver(std::make_unique<AutoDriver>());
    int onTheGround = 0;
    for (int i = 0; i < 40; ++i)
    {
        m_host.runFrames(15);
        const HeroCar& car = *race->getHero();
        // A jumping car may rightly be far from the ground, so its clearance says nothing about
        // which surface was read.
        if (car.isInAir())
            continue;
        ++onTheGround;
        const AutoDriveState state = AutoDriveState::of(car);
        EXPECT_GT(state.clearance, 0.0f) << "at " << car.getBody()->GetPosition().x << " m";
        // The car on its wheels is well under 2 m from the ground, while a roof 4.5 m up or more
        // would give a reading outside these bounds.
        EXPECT_LT(state.clearance, 2.0f) << "at " << car.getBody()->GetPosition().x << " m";
    }
    // More than half of the 40 samples have to be taken on the ground; otherwise the bounds above
    // might never have been tried.
    EXPECT_GT(onTheGround, 20);
    EXPECT_GT(race->getHero()->getBody()->GetPosition().x, 40.0f) << "it drove on";
}

TEST_F(AutoTerrainRaceTest, ACaveHasPicturesOfItsOwnWhateverTheMapsTheme)
{
    // Two snow maps with hanging rocks and a ground overhead: one through a cave, whose ground
    // names the cave's pictures, and one with an overhang of snow.
    struct Case
    {
        const char* map;
        const char* folder;
        bool cave;
        std::vector<std::string> rims; ///< the ground's and the ceiling's, sorted
    };
    const Case cases[] = {{"challenge7", CaveTheme::kFolder, true, {"cave/ceiling.png", "cave/surface.png"}},
                          {"challenge5", "snow", false, {"snow/surface.png", "snow/surface.png"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.map);
        // Both maps take three cars.
        std::vector<int> cars = {m_carId};
        // The save starts with one car, so two more are stored for the other legs. The id is read
        // after updateCar() has stored the car and not before.
        while (cars.size() < 3)
        {
            CarInfo_DB car = DBHandler::newCarAtMinimum(testsupport::kStarterCarKey);
            ASSERT_TRUE(DBHandler::getInstance()->updateCar(car));
            cars.push_back(car.id);
        }
        RaceGameNode* race = testsupport::startRace(m_host, c.map, cars);
        ASSERT_NE(race, nullptr);
        EXPECT_EQ(race->getTheme(), "snow");
        EXPECT_EQ(CaveTheme::isCaveRace(race), c.cave);
        // The expected texture is found by loading the picture the same way and comparing
        // pointers, which works because a path is loaded once and then shared. The reference keeps
        // the sprite for the whole loop.
        eng::RefPtr<eng::Sprite> expected(eng::Sprite::create(std::string(c.folder) + "/rock1_1.png"));
        ASSERT_NE(expected->getTexture(), nullptr);
        const auto rocks = m_host.findNodesOfClass<IcicleNode>();
        ASSERT_FALSE(rocks.empty());
        for (const IcicleNode* rock : rocks)
        {
            for (const auto& piece : rock->getSprites())
            {
                ASSERT_NE(piece.sprite.get(), nullptr);
                EXPECT_EQ(piece.sprite->getTexture(), expected->getTexture()) << "hanging rocks from " << c.folder;
            }
        }
        std::vector<std::string> rims;
        // A band without a picture adds an empty name, which fails the comparison with a readable
        // list. The names are sorted because the order in which the bands are found is not part of
        // the rule.
        for (const TerrainSurface* band : m_host.findNodesOfClass<TerrainSurface>())
            rims.push_back(band->getTexture() ? band->getTexture()->getPath() : "");
        std::sort(rims.begin(), rims.end());
        EXPECT_EQ(rims, c.rims);
    }
}

TEST_F(AutoTerrainRaceTest, TheCeilingHeightIsReadAlongItsLineAndOnlyOverIt)
{
    AutoTerrainRecords records = AutoTerrainRecords::lookUp("endless4");
    records.mend();
    AutoTerrainGenerator generator;
    srand48(3);
    generator.generate(records, Vec2(0.0f, 0.0f), Vec2(400.0f, 0.0f), 200);
    const auto& ceiling = generator.getCeiling();
    ASSERT_GE(ceiling.size(), 10u);
    float y = 0.0f;
    // Every seventh point is a large enough sample. The end condition leaves a next point for the
    // middle of the piece, where the height must be the average of both ends.
    for (size_t i = 1; i + 1 < ceiling.size(); i += 7)
    {
        ASSERT_TRUE(generator.ceilingHeightAt(ceiling[i].x, y));
        EXPECT_NEAR(y, ceiling[i].y, 0.05f) << "at point " << i;
        const Vec2 mid = (ceiling[i] + ceiling[i + 1]) * 0.5f;
        ASSERT_TRUE(generator.ceilingHeightAt(mid.x, y));
        EXPECT_NEAR(y, mid.y, 0.05f) << "between points " << i << " and " << i + 1;
    }
    // One point beyond either end there is no height: the line is not drawn out past its ends.
    EXPECT_FALSE(generator.ceilingHeightAt(ceiling.front().x - 1.0f, y));
    EXPECT_FALSE(generator.ceilingHeightAt(ceiling.back().x + 1.0f, y));

    AutoTerrainRecords open = AutoTerrainRecords::lookUp("endless1");
    open.mend();
    // The same generator is used again, so this also shows that a new map without a cave leaves
    // nothing of the old ceiling behind.
    generator.generate(open, Vec2(0.0f, 0.0f), Vec2(400.0f, 0.0f), 200);
    EXPECT_FALSE(generator.ceilingHeightAt(500.0f, y)) << "no ceiling off a cave map";
}

TEST_F(AutoTerrainRaceTest, TheCeilingHeightWalkedToFromTheLastPieceIsTheOneReadAlongTheWholeLine)
{
    AutoTerrainRecords records = AutoTerrainRecords::lookUp("endless4");
    records.mend();
    AutoTerrainGenerator generator;
    srand48(5);
    generator.generate(records, Vec2(0.0f, 0.0f), Vec2(400.0f, 0.0f), 200);
    const auto& ceiling = generator.getCeiling();
    const int n = int(ceiling.size());
    ASSERT_GE(n, 40);
    // Points and places between them, met driving on, backing up and jumping (a new race or
    // a camera far from where it last asked), from no piece and from pieces off either end.
    std::vector<float> xs;
    // Three places on each piece: its start, a place inside and its end. Joints are met from both
    // neighbouring pieces, where a walk could settle on either.
    for (int k = 0; k + 1 < n; ++k)
        for (const float t : {0.0f, 0.37f, 1.0f})
            xs.push_back(ceiling[size_t(k)].x + t * (ceiling[size_t(k) + 1].x - ceiling[size_t(k)].x));
    std::vector<float> walk = xs;
    walk.insert(walk.end(), xs.rbegin(), xs.rend());
    // Adds pairs that leap from near one end of the line to the same distance from the other,
    // first with the very ends and then closing in, every 17th place.
    for (size_t i = 0; i < xs.size(); i += 17)
        walk.insert(walk.end(), {xs[i], xs[xs.size() - 1 - i]});
    for (const int start : {-1, 0, n / 2, n - 2, n + 10})
    {
        // The piece index is both input and output: each call starts looking at the piece where
        // the last one stopped. That is why it lives outside the inner loop.
        int piece = start;
        for (const float x : walk)
        {
            float whole = 0.0f;
            ASSERT_TRUE(generator.ceilingHeightAt(x, whole));
            float walked = -1.0f;
            ASSERT_TRUE(generator.ceilingHeightFrom(x, walked, piece)) << "x " << x << " from " << start;
            // Compared exactly, so walking has to arrive at the same piece, and the same
            // arithmetic, as the search over the whole line.
            EXPECT_EQ(walked, whole) << "x " << x << " from " << start;
            // n points make n - 1 pieces, so n - 2 is the last index that has a point after it.
            // Starting values of -1 and n + 10 must be brought into this range.
            EXPECT_TRUE(piece >= 0 && piece <= n - 2);
        }
    }
    float y = 0.0f;
    for (const float off : {ceiling.front().x - 1.0f, ceiling.back().x + 1.0f})
        for (const int start : {-1, 0, n - 2})
        {
            // A miss must leave an index from which the next call can still find its way, so each
            // miss is followed by a place in the middle of the line.
            int piece = start;
            EXPECT_FALSE(generator.ceilingHeightFrom(off, y, piece)) << "off the line at " << off;
            ASSERT_TRUE(generator.ceilingHeightFrom(ceiling[size_t(n / 2)].x, y, piece)) << "and back on it";
        }

    AutoTerrainGenerator open;
    // This generator has never made a map, so its ceiling is empty and there is no piece to start
    // from or to walk to.
    int piece = -1;
    EXPECT_FALSE(open.ceilingHeightFrom(0.0f, y, piece)) << "no ceiling";
}

} // namespace
