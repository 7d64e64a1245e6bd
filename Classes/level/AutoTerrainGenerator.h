#pragma once

#include "base/Geometry.h"
#include "level/AutoTerrainConfig.h"
#include "level/TerrainCoinIndex.h"
#include "level/TerrainPoint.h"

#include <map>
#include <string>
#include <vector>

/// A heap of stones: the outline point it lies on and how many stones it holds.
struct StoneIndexInfo
{
    int pointIndex = 0;
    int count = 0;
};

/// Every record an endless map is shaped by: its terrain record and the six placement
/// records that record names.
struct AutoTerrainRecords
{
    AutoTerrain_Config terrain;
    AutoTree_Config tree;
    AutoGas_Config gas;
    AutoCoin_Config coin;
    AutoBridge_Config bridge;
    AutoCheckPoint_Config checkPoint;
    AutoStone_Config stone;

    /// The records of terrain record `name` from the process-wide configuration; a name the
    /// file lacks falls back as the loader does (logged there).
    static AutoTerrainRecords lookUp(const std::string& name);
    /// Values that would stall or wreck the generator (zero or negative widths, lengths,
    /// gaps, ramps; a bridge chance that leaves no room for other segments; negative
    /// counts) replaced by workable ones, each logged. Returns how many were mended.
    int mend();
};

/// The endless ground as numbers: the random outline of a whole map (slopes, wave runs,
/// hills, stepped profiles, bridge pits), the cave ceiling above it, and the indexes of the
/// trees, fuel cans, coins, stones, bridges and checkpoints laid out along it. It knows no
/// physics and no drawing; `AutoTerrain` streams it into the race.
///
/// Draws from the process-wide random generator (GameUtil::randomNumber), so a seeded run
/// builds the same map every time.
class AutoTerrainGenerator
{
public:
    static constexpr int kSegmentCount = 2500;
    /// No bridge pit starts left of this x (drawing units).
    static constexpr float kFirstBridgeX = 1800.0f;
    /// A pit's depth below its lips and how far in from each lip its bottom corners lie.
    static constexpr float kPitDepth = 1200.0f;
    static constexpr float kPitInset = 50.0f;
    /// The point appended after the last segment lies this far right: it bounds every walk.
    static constexpr float kFarPointOffset = 1000000.0f;
    /// Height of a cave ceiling's first points, and how far above a hill's end it resumes.
    static constexpr float kCeilingStartY = 1000.0f;
    static constexpr float kCeilingHillClearance = 800.0f;
    /// Degrees per radian as the bridge slopes are converted.
    static constexpr float kDegreesPerRadian = 57.3f;

    /// Generates the outline from `start` to the first segment's beginning `end` (drawing
    /// units; `start` becomes point 0, `end` is where generation carries on), the ceiling on
    /// cave maps and the tree, fuel, coin, stone and bridge indexes. `records` should be
    /// mended first.
    void generate(const AutoTerrainRecords& records, const eng::Vec2& start, const eng::Vec2& end,
                  int segments = kSegmentCount);
    /// The checkpoints (metres) for a car starting at `startXMetres`.
    std::vector<eng::Vec2> buildCheckPoints(float startXMetres) const;

    const std::vector<TerrainPoint>& getOutline() const { return m_outline; }
    const std::vector<eng::Vec2>& getCeiling() const { return m_ceiling; }
    /// The ceiling's height at `x` (drawing units), read along its line; false off a cave
    /// map or outside the ceiling's stretch.
    bool ceilingHeightAt(float x, float& y) const;
    /// The same for a ceiling whose x never falls, walking from the piece `piece` (kept by the
    /// caller between calls; negative for none, then searched for) to the one under `x`,
    /// which it leaves there: the car moves a piece or two a frame, so only the points next
    /// to it are read.
    bool ceilingHeightFrom(float x, float& y, int& piece) const;
    const std::vector<int>& getTreeIndex() const { return m_treeIndex; }
    const std::vector<int>& getGasIndex() const { return m_gasIndex; }
    const std::vector<CoinIndexInfo>& getCoinIndex() const { return m_coinIndex; }
    const std::vector<StoneIndexInfo>& getStoneIndex() const { return m_stoneIndex; }
    const std::vector<int>& getBridgeStarts() const { return m_bridgeStarts; }
    /// Bridge start index → index of the far lip.
    const std::map<int, int>& getBridgeEnds() const { return m_bridgeEnds; }
    int getSegmentsMade() const { return m_segmentsMade; }
    /// Slopes made and how many of them rose.
    int getSlopeCount() const { return m_slopeCount; }
    int getRisingSlopeCount() const { return m_risingCount; }
    bool isCave() const { return m_records.terrain.cave != 0; }
    const AutoTerrainRecords& getRecords() const { return m_records; }

    // ---- the piece shapes: each appends the points after `s` up to and ending on `e` ----
    /// Half a cosine wave, 10 points.
    static void sinuidal(std::vector<eng::Vec2>& out, const eng::Vec2& s, const eng::Vec2& e);
    /// A hump rising `h` over the straight line: up to the middle and down again, 20 points.
    static void sinuidal(std::vector<eng::Vec2>& out, const eng::Vec2& s, const eng::Vec2& e, float h);
    /// A steep S-curve, 7 points crowding where it is steepest; only `e` when the piece is
    /// short or nearly flat.
    static void sinuidalWav(std::vector<eng::Vec2>& out, const eng::Vec2& s, const eng::Vec2& e);
    /// A run of 1 to 7 roughly equal steps, each an S-curve (draws from the generator).
    static void createWaveWithHill(std::vector<eng::Vec2>& out, const eng::Vec2& s, const eng::Vec2& e);

    /// A uniform draw in [0, 1).
    static float rand01();
    /// The ramp factor (2/π)·atan(x / D); a ramp of 0 or less counts as already far.
    static float ramp(float x, float rampDistance);

private:
    /// The height at `x` along the piece from `a` to `b` (the higher end for an upright one).
    static float heightAlong(const eng::Vec2& a, const eng::Vec2& b, float x);
    /// The first point of the ceiling piece the whole-line search takes for `x` (at least two
    /// points).
    int ceilingPieceAt(float x) const;
    void reset(const AutoTerrainRecords& records);
    /// One segment; false for a void bridge attempt.
    bool addSegment();
    void addBridgeGap(float x);
    void addWaveRun();
    void addHill(float x);
    void addSlope(float x);
    /// Appends the points of `scratch` (the piece just built) to the outline, flags clear.
    void flushOutline();
    void flushCeiling();
    float ceilingClearance(float x) const;
    float stepChance(float x) const;

    void buildTreeIndex();
    void buildGasIndex();
    void buildCoinIndex();
    void buildStoneIndex();
    /// Whether the ground around outline point `index` is gentle enough for stones to stay.
    bool isLevelForStones(int index) const;
    /// Whether the outline's x never falls from point 1 on, so a point can be found by halving.
    bool outlineRises() const;
    /// The last point before `before` (from point 1 on) whose x is below `x`; point 1 if none.
    int lastPointBelow(int before, float x) const;
    float metresBeyond(int index, float referenceX) const { return (m_outline[size_t(index)].x - referenceX) / 80.0f; }

    AutoTerrainRecords m_records;
    std::vector<TerrainPoint> m_outline;
    std::vector<eng::Vec2> m_ceiling;
    std::vector<eng::Vec2> m_scratch;
    eng::Vec2 m_current;
    eng::Vec2 m_ceilingCurrent;
    bool m_lastWasBridge = false;
    int m_slopeCount = 0;
    int m_risingCount = 0;
    float m_slopeThreshold = 0.0f;
    int m_segmentsMade = 0;
    bool m_outlineRises = false;

    std::vector<int> m_treeIndex;
    std::vector<int> m_gasIndex;
    std::vector<CoinIndexInfo> m_coinIndex;
    std::vector<StoneIndexInfo> m_stoneIndex;
    std::vector<int> m_bridgeStarts;
    std::map<int, int> m_bridgeEnds;
};
