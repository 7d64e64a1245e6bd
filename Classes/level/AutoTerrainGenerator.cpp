/*
 * Builds a side-scrolling landscape from left to right out of random pieces (wave runs, hills,
 * slopes and bridge gaps), with a matching ceiling in caves, then chooses where trees, fuel, coins
 * and stones stand on it. AutoTerrainRecords gathers the seven records behind one terrain name,
 * and mend() forces their values into ranges the generator's loops can rely on. generate() resets
 * the state and adds segments, each starting at m_current and moving it to its own end. Pieces
 * pass through m_scratch on their way to the outline or the ceiling. The index passes store
 * positions in the outline, so they run once it is complete, and buildCheckPoints() can follow
 * only after that.
 */
#include "level/AutoTerrainGenerator.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "level/AutoTerrainConfigLoader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

namespace
{

constexpr float kPi = std::numbers::pi_v<float>;
// The outline, the ceiling and the terrain record's lengths and ramps are in drawing units, while
// the distances in the other records are in metres. Hence x is divided by this before it meets a
// ramp distance of those records: x = 800 is 10 m.
constexpr float kUnitsPerMetre = 80.0f;
/// The shortest bridge gap (m): shorter pits would cross their own walls.
constexpr float kMinGapLength = 2.0f;
/// The smallest gap (m) between fuel cans, stone heaps and checkpoints once jitter is drawn.
constexpr float kMinObjectGap = 1.0f;
/// Trees of a group stand more than this apart (m).
constexpr float kTreeSpacing = 2.0f;
/// Stones are laid only where the ground this far (m) to either side is no steeper than
/// kStoneSlope: on a slope they roll down into the next dip and wait there, piled, for a
/// car coming down at speed.
constexpr float kStoneFlatReach = 3.0f;
/// Nor where the ground rises steeper than kStoneClimb within this far (m) beyond them: a car
/// meeting stones at the foot of a climb rears up on them and stalls on the slope, and stones
/// on a rise roll back against the car and pile up under it.
constexpr float kStoneClimbReach = 12.0f;
constexpr float kStoneClimb = 0.1f;
constexpr float kStoneSlope = 0.15f;
// Used as both bounds where every finite value is acceptable, so that only NaN and the infinities
// get mended.
constexpr float kHuge = std::numeric_limits<float>::max();
/// Room reserved per segment in the outline and the ceiling: the shipped records average
/// 28 to 36 points, so a map grows its lists without moving them.
constexpr size_t kPointsPerSegment = 40;

/// cos(i·π/N) for i = 0 … 2N, worked out once: the piece shapes use only these angles.
template <int N> const std::array<float, 2 * N + 1>& cosTable()
{
    // A function-local static is filled on the first call for each N, and later calls return a
    // reference to the same array.
    static const std::array<float, 2 * N + 1> table = [] {
        std::array<float, 2 * N + 1> values{};
        for (int i = 0; i <= 2 * N; ++i)
            values[size_t(i)] = std::cos(static_cast<float>(i) * kPi / static_cast<float>(N));
        return values;
    }();
    return table;
}

/// Mends one record value in place: a value that is not finite or below `low` becomes
/// `fallback`, one above `high` becomes `high`. Counts and logs each change.
template <class T> void mendValue(int& mended, const std::string& record, const char* field, T& value, T low, T high, T fallback)
{
    T wanted = value;
    if constexpr (std::is_floating_point_v<T>)
    {
        // NaN fails every comparison, so the range test below would let it through; it has to be
        // caught here. An infinity also gets the fallback, not `high`.
        if (!std::isfinite(value))
            wanted = fallback;
    }
    // Still equal means the value was finite, so the range applies. With the range 0 to 0.5 and
    // fallback 0, a value of 0.7 becomes 0.5 and -0.1 becomes 0.
    if (wanted == value)
    {
        if (value < low)
            wanted = fallback;
        else if (value > high)
            wanted = high;
    }
    if (wanted == value)
        return;
    // Logged before the assignment, while `value` still holds the rejected number.
    eng::log("AutoTerrain: record '%s' field %s = %g is unusable; %g is used", record.c_str(), field,
             static_cast<double>(value), static_cast<double>(wanted));
    value = wanted;
    ++mended;
}

} // namespace

// ---- records ----

AutoTerrainRecords AutoTerrainRecords::lookUp(const std::string& name)
{
    const AutoTerrainConfigLoader* loader = AutoTerrainConfigLoader::getInstance();
    AutoTerrainRecords records;
    records.terrain = loader->getTerrainConfig(name);
    records.tree = loader->getTreeConfig(records.terrain.treeConfigName);
    records.gas = loader->getGasConfig(records.terrain.gasConfigName);
    records.coin = loader->getCoinConfig(records.terrain.coinConfigName);
    records.bridge = loader->getBridgeConfig(records.terrain.bridgeConfigName);
    records.checkPoint = loader->getCheckPointConfig(records.terrain.checkPointConfigName);
    records.stone = loader->getStoneConfig(records.terrain.stoneConfigName);
    return records;
}

// Works through the records in place and returns how many values were changed, 0 if all were
// usable. Each field is judged alone: a minimum larger than its maximum is left as it is.
int AutoTerrainRecords::mend()
{
    int n = 0;
    // Lengths in drawing units: at least half a metre, at most 200 m.
    constexpr float kShort = 40.0f;
    constexpr float kLong = 16000.0f;
    // Any finite ramp distance passes, even a negative one, since ramp() gives all distances of 0
    // or less the full factor. A value that is not finite becomes 0 and so has the same effect.
    const auto ramp = [&](const std::string& r, const char* f, float& v) { mendValue(n, r, f, v, -kHuge, kHuge, 0.0f); };
    const auto chance = [&](const std::string& r, const char* f, float& v) { mendValue(n, r, f, v, 0.0f, 1.0f, 0.0f); };

    AutoTerrain_Config& t = terrain;
    mendValue(n, t.name, "unitLength", t.unitLength, kShort, kLong, 800.0f);
    mendValue(n, t.name, "heightStart", t.heightStart, -kLong, kLong, 0.0f);
    mendValue(n, t.name, "heightFar", t.heightFar, -kLong, kLong, 0.0f);
    ramp(t.name, "heightRamp", t.heightRamp);
    chance(t.name, "upSlopeRatio", t.upSlopeRatio);
    chance(t.name, "hillChanceStart", t.hillChanceStart);
    chance(t.name, "hillChanceFar", t.hillChanceFar);
    chance(t.name, "waveChanceStart", t.waveChanceStart);
    chance(t.name, "waveChanceFar", t.waveChanceFar);
    mendValue(n, t.name, "waveWidthMinStart", t.waveWidthMinStart, kShort, kLong, 640.0f);
    mendValue(n, t.name, "waveWidthMinFar", t.waveWidthMinFar, kShort, kLong, 640.0f);
    mendValue(n, t.name, "waveWidthMaxStart", t.waveWidthMaxStart, kShort, kLong, 1120.0f);
    mendValue(n, t.name, "waveWidthMaxFar", t.waveWidthMaxFar, kShort, kLong, 1120.0f);
    // The four steepness fields share one name in the log. Negative values are allowed and turn a
    // wave upside down.
    for (float* steep : {&t.waveSteepMinStart, &t.waveSteepMinFar, &t.waveSteepMaxStart, &t.waveSteepMaxFar})
        mendValue(n, t.name, "waveSteepness", *steep, -10.0f, 10.0f, 0.0f);
    ramp(t.name, "mainRamp", t.mainRamp);
    mendValue(n, t.name, "ceilingGapFar", t.ceilingGapFar, 160.0f, kLong, 960.0f);
    mendValue(n, t.name, "ceilingGapStart", t.ceilingGapStart, 160.0f, kLong, 960.0f);
    mendValue(n, t.name, "ceilingWaveFactor", t.ceilingWaveFactor, -10.0f, 10.0f, 0.0f);
    ramp(t.name, "ceilingRamp", t.ceilingRamp);
    mendValue(n, t.name, "ceilingRandomFactor", t.ceilingRandomFactor, -10.0f, 10.0f, 0.0f);
    chance(t.name, "stepChanceStart", t.stepChanceStart);
    chance(t.name, "stepChanceFar", t.stepChanceFar);

    AutoTree_Config& tr = tree;
    mendValue(n, tr.name, "heightMin", tr.heightMin, 0.5f, 50.0f, 3.0f);
    mendValue(n, tr.name, "heightMax", tr.heightMax, 0.5f, 50.0f, 3.0f);
    mendValue(n, tr.name, "groupGapStart", tr.groupGapStart, 0.0f, 1e5f, 100.0f);
    mendValue(n, tr.name, "groupGapFar", tr.groupGapFar, 0.0f, 1e5f, 100.0f);
    mendValue(n, tr.name, "groupSizeStart", tr.groupSizeStart, 0, 50, 0);
    mendValue(n, tr.name, "groupSizeFar", tr.groupSizeFar, 0, 50, 0);
    mendValue(n, tr.name, "groupSizeJitter", tr.groupSizeJitter, 0, 50, 0);
    ramp(tr.name, "rampDistance", tr.rampDistance);

    mendValue(n, gas.name, "fuelValue", gas.fuelValue, 1, 100000, 100);
    mendValue(n, gas.name, "gapStart", gas.gapStart, 5.0f, 1e5f, 100.0f);
    mendValue(n, gas.name, "gapIncrement", gas.gapIncrement, 0.0f, 1e4f, 0.0f);
    mendValue(n, gas.name, "gapJitter", gas.gapJitter, 0.0f, 1e4f, 0.0f);

    mendValue(n, coin.name, "groupGapStart", coin.groupGapStart, 1.0f, 1e5f, 50.0f);
    mendValue(n, coin.name, "groupGapFar", coin.groupGapFar, 1.0f, 1e5f, 50.0f);
    mendValue(n, coin.name, "groupGapJitter", coin.groupGapJitter, 0.0f, 1e4f, 0.0f);
    mendValue(n, coin.name, "groupValueStart", coin.groupValueStart, 0, 10000, 0);
    mendValue(n, coin.name, "groupValueFar", coin.groupValueFar, 0, 10000, 0);
    mendValue(n, coin.name, "groupValueJitter", coin.groupValueJitter, 0.0f, 1.0f, 0.0f);
    ramp(coin.name, "rampDistance", coin.rampDistance);

    AutoBridge_Config& b = bridge;
    chance(b.name, "plankBridgeChance", b.plankBridgeChance);
    mendValue(n, b.name, "gapLengthStart", b.gapLengthStart, kMinGapLength, 50.0f, 5.0f);
    mendValue(n, b.name, "gapLengthFar", b.gapLengthFar, kMinGapLength, 50.0f, 5.0f);
    mendValue(n, b.name, "gapLengthJitter", b.gapLengthJitter, 0.0f, 10.0f, 0.0f);
    ramp(b.name, "rampDistance", b.rampDistance);
    mendValue(n, b.name, "slopeStart", b.slopeStart, -45.0f, 45.0f, 0.0f);
    mendValue(n, b.name, "slopeFar", b.slopeFar, -45.0f, 45.0f, 0.0f);
    // At 1 or more every draw after a bridge would be void and generation would never end.
    mendValue(n, b.name, "bridgeChance", b.bridgeChance, 0.0f, 0.5f, 0.0f);

    AutoCheckPoint_Config& c = checkPoint;
    mendValue(n, c.name, "valueStart", c.valueStart, 0, 1000000, 0);
    mendValue(n, c.name, "valueIncrement", c.valueIncrement, 0, 1000000, 0);
    mendValue(n, c.name, "distanceStart", c.distanceStart, 10.0f, 1e5f, 100.0f);
    mendValue(n, c.name, "distanceIncrement", c.distanceIncrement, 0.0f, 1e5f, 0.0f);
    mendValue(n, c.name, "distanceJitter", c.distanceJitter, 0.0f, 1e4f, 0.0f);

    mendValue(n, stone.name, "groupGapStart", stone.groupGapStart, 5.0f, 1e5f, 100.0f);
    mendValue(n, stone.name, "groupGapFar", stone.groupGapFar, 5.0f, 1e5f, 100.0f);
    mendValue(n, stone.name, "groupGapJitter", stone.groupGapJitter, 0.0f, 1e4f, 0.0f);
    mendValue(n, stone.name, "groupSizeStart", stone.groupSizeStart, 0, 20, 0);
    mendValue(n, stone.name, "groupSizeFar", stone.groupSizeFar, 0, 20, 0);
    mendValue(n, stone.name, "groupSizeJitter", stone.groupSizeJitter, 0.0f, 1.0f, 0.0f);
    ramp(stone.name, "rampDistance", stone.rampDistance);
    return n;
}

// ---- helpers ----

float AutoTerrainGenerator::rand01() { return GameUtil::randomNumber(0.0f, 1.0f); }

// Turns a position into the progress from a record's "start" values to its "far" values. Both
// arguments must be in the same unit. A distance of 0 or less means no transition, so the far
// values hold from the beginning; returning early also keeps such a distance away from
// TerrainRamp::factor.
float AutoTerrainGenerator::ramp(float x, float rampDistance)
{
    if (rampDistance <= 0.0f)
        return 1.0f;
    return TerrainRamp::factor(x, rampDistance);
}

// Both ends of the ceiling count as inside. With fewer than two points, as outside caves, or with
// x beyond the ends, it returns false and leaves `y` untouched.
bool AutoTerrainGenerator::ceilingHeightAt(float x, float& y) const
{
    const int n = static_cast<int>(m_ceiling.size());
    if (n < 2 || x < m_ceiling.front().x || x > m_ceiling.back().x)
        return false;
    const size_t i = size_t(ceilingPieceAt(x));
    y = heightAlong(m_ceiling[i], m_ceiling[i + 1], x);
    return true;
}

// Needs at least two ceiling points, or the searched range would be invalid. The result lies
// between 0 and size - 2, so the point after it exists. With points at x = -10, 300 and 500, x =
// 100 gives 0, x = 300 gives 1 (a shared point belongs to the piece on its right) and x = 500 also
// gives 1.
int AutoTerrainGenerator::ceilingPieceAt(float x) const
{
    // The ceiling's pieces run left to right, so its points are sorted by x: the piece ends
    // at the first point right of x, short of the last point.
    const auto after = std::upper_bound(m_ceiling.begin() + 1, m_ceiling.end() - 1, x,
                                        [](float at, const eng::Vec2& p) { return at < p.x; });
    return static_cast<int>(after - m_ceiling.begin()) - 1;
}

// Same answer as ceilingHeightAt(), but it walks from the piece found last time, which is cheap
// when successive x lie close together. The caller keeps `piece` between calls and passes a
// negative number when it has none yet.
bool AutoTerrainGenerator::ceilingHeightFrom(float x, float& y, int& piece) const
{
    const int n = static_cast<int>(m_ceiling.size());
    if (n < 2)
        return false;
    // The last point at or left of x, short of the final one: the piece the whole-line search
    // finds.
    const eng::Vec2* p = m_ceiling.data();
    if (piece < 0)
        piece = ceilingPieceAt(x);
    // A piece remembered from a longer ceiling may be out of range, so it is clamped before it is
    // used as an index.
    int i = std::clamp(piece, 0, n - 2);
    while (i > 0 && p[i].x > x)
        --i;
    // The `<=` moves on at a shared point just as the binary search does, and `i + 2 < n` stops at
    // the last piece so that p[i + 1] stays valid.
    while (i + 2 < n && p[i + 1].x <= x)
        ++i;
    // Stored before the range test, so even a miss leaves a good starting piece for the next call.
    piece = i;
    if ((i == 0 && x < p[0].x) || (i == n - 2 && x > p[n - 1].x))
        return false;
    y = heightAlong(p[i], p[i + 1], x);
    return true;
}

// Linear interpolation between two points. A piece without width has no single height, so its
// higher end is taken, which also avoids a division by zero.
float AutoTerrainGenerator::heightAlong(const eng::Vec2& a, const eng::Vec2& b, float x)
{
    const float span = b.x - a.x;
    return span > 0.0f ? a.y + (b.y - a.y) * (x - a.x) / span : std::max(a.y, b.y);
}

float AutoTerrainGenerator::ceilingClearance(float x) const
{
    const AutoTerrain_Config& t = m_records.terrain;
    return TerrainRamp::blend(t.ceilingGapStart, t.ceilingGapFar, ramp(x, t.ceilingRamp));
}

// The chance that a hill or slope is built as a staircase by createWaveWithHill() and not as one
// smooth curve.
float AutoTerrainGenerator::stepChance(float x) const
{
    const AutoTerrain_Config& t = m_records.terrain;
    return TerrainRamp::blend(t.stepChanceStart, t.stepChanceFar, ramp(x, t.mainRamp));
}

// ---- pieces ----

void AutoTerrainGenerator::sinuidal(std::vector<eng::Vec2>& out, const eng::Vec2& s, const eng::Vec2& e)
{
    // Half a cosine wave from `s` to `e`, level at both ends, so that consecutive pieces join
    // without a kink. From height 0 to 100, mid is 50 and half is -50: point 1 lies at about 2.4,
    // point 5 at 50. `s` itself is not appended, because the previous piece already ended there.
    const auto& cosines = cosTable<10>();
    const float mid = 0.5f * (s.y + e.y);
    const float half = 0.5f * (s.y - e.y);
    for (int i = 1; i <= 10; ++i)
    {
        // The last point copies `e` exactly, so rounding cannot open a gap between this piece and
        // the next one, which starts from `e`.
        const float x = i == 10 ? e.x : s.x + static_cast<float>(i) * (e.x - s.x) / 10.0f;
        const float y = i == 10 ? e.y : mid + half * cosines[size_t(i)];
        out.emplace_back(x, y);
    }
}

// A hump, or a dip for negative `h`: ten points from `s` to a middle height and ten more down to
// `e`. The middle lies only half of `h` above the average of the two ends: with both ends at 0 and
// h = 200 it reaches 100.
void AutoTerrainGenerator::sinuidal(std::vector<eng::Vec2>& out, const eng::Vec2& s, const eng::Vec2& e, float h)
{
    const auto& cosines = cosTable<10>();
    const float m = 0.5f * (s.y + e.y + h);
    for (int i = 1; i <= 20; ++i)
    {
        const float c = cosines[size_t(i)];
        const float x = i == 20 ? e.x : s.x + static_cast<float>(i) * (e.x - s.x) / 20.0f;
        float y = 0.0f;
        if (i == 20)
            y = e.y;
        else if (i <= 10)
            y = 0.5f * (s.y + m) + 0.5f * (s.y - m) * c;
        else
            y = 0.5f * (e.y + m) + 0.5f * (e.y - m) * c;
        out.emplace_back(x, y);
    }
}

void AutoTerrainGenerator::sinuidalWav(std::vector<eng::Vec2>& out, const eng::Vec2& s, const eng::Vec2& e)
{
    // Too short or too level for a visible step: a single straight line to `e` is enough.
    if ((e - s).length() < 30.0f || std::fabs(s.y - e.y) < 20.0f)
    {
        out.push_back(e);
        return;
    }
    const auto& cosines = cosTable<7>();
    // Positions of the seven points in nineteenths of the width. The strides 4, 3, 2, 1, 2, 3, 4
    // are narrowest in the middle, where the cosine changes fastest, so the step is steeper than a
    // plain half wave. For a piece 190 wide and 100 high, points 3 and 4 are 10 apart in x but
    // about 22 in height.
    static constexpr int kCounts[7] = {4, 7, 9, 10, 12, 15, 19};
    const float step = (e.x - s.x) / 19.0f;
    const float mid = 0.5f * (s.y + e.y);
    const float half = 0.5f * (s.y - e.y);
    for (int i = 1; i <= 7; ++i)
    {
        if (i == 7)
        {
            out.push_back(e);
            break;
        }
        out.emplace_back(s.x + static_cast<float>(kCounts[i - 1]) * step, mid + half * cosines[size_t(i)]);
    }
}

// Cuts the straight line from `s` to `e` into up to eight parts and makes each one a step, so the
// result climbs or falls like a staircase and ends exactly on `e`.
void AutoTerrainGenerator::createWaveWithHill(std::vector<eng::Vec2>& out, const eng::Vec2& s, const eng::Vec2& e)
{
    const int n = std::max(1, GameUtil::randomNumber(1, 8));
    const float jitter = GameUtil::randomNumber(-0.1f, 0.1f);
    // Stays positive even in the extreme case, 1/8 - 0.1 = 0.025, so the steps never run
    // backwards.
    const float stride = 1.0f / static_cast<float>(n) + jitter;
    float a = stride;
    eng::Vec2 prev = s;
    for (int i = 1; i <= n; ++i)
    {
        // The last step takes whatever remains, however much the jitter left over.
        if (i == n)
            a = 1.0f;
        const eng::Vec2 p = s + (e - s) * a;
        sinuidalWav(out, prev, p);
        prev = p;
        a += stride;
        // With a positive jitter the line can be used up early. For n = 4 and a stride of 0.35 the
        // steps end at 0.35 and 0.70; the next would end at 1.05, so the third goes straight to
        // `e`.
        if (a >= 1.0f && i < n)
        {
            sinuidalWav(out, prev, e);
            return;
        }
    }
}

// ---- generation ----

void AutoTerrainGenerator::reset(const AutoTerrainRecords& records)
{
    m_records = records;
    m_outline.clear();
    m_ceiling.clear();
    m_lastWasBridge = false;
    m_slopeCount = 0;
    m_risingCount = 0;
    m_slopeThreshold = 0.0f;
    m_segmentsMade = 0;
    m_outlineRises = false;
    m_treeIndex.clear();
    m_gasIndex.clear();
    m_coinIndex.clear();
    m_stoneIndex.clear();
    m_bridgeStarts.clear();
    m_bridgeEnds.clear();
}

// `start` becomes the first outline point and `end` the place where the first segment begins. With
// `segments` at 0 or less no piece is made, and the outline consists of `start` and the far point
// alone.
void AutoTerrainGenerator::generate(const AutoTerrainRecords& records, const eng::Vec2& start, const eng::Vec2& end,
                                    int segments)
{
    reset(records);
    m_outline.reserve(static_cast<size_t>(std::max(segments, 0)) * kPointsPerSegment + 8);
    m_outline.push_back({start.x, start.y, false});
    eng::log("terrainPos1 (%.2f, %.2f)----", start.x, start.y);
    m_current = end;
    if (isCave())
    {
        m_ceiling.reserve(static_cast<size_t>(std::max(segments, 0)) * kPointsPerSegment + 8);
        // The cave ceiling opens with a level stretch; the first segment's ceiling piece continues
        // from its right end.
        m_ceiling.emplace_back(-10.0f, kCeilingStartY);
        m_ceiling.emplace_back(300.0f, kCeilingStartY);
        m_ceilingCurrent = m_ceiling.back();
    }
    while (m_segmentsMade < segments)
    {
        // A void bridge draw returns false and is drawn again without being counted, so the map
        // gets exactly `segments` segments. A whole wave run counts as one.
        if (addSegment())
            ++m_segmentsMade;
    }
    const TerrainPoint last = m_outline.back();
    eng::log("---autoTerrain MaxDistance: %.1f---", last.x / kUnitsPerMetre);
    // A level tail behind the last segment. It must be in place before outlineRises() and the
    // index passes, which treat it as an ordinary point.
    m_outline.push_back({last.x + kFarPointOffset, last.y, false});
    m_outlineRises = outlineRises();

    buildTreeIndex();
    buildGasIndex();
    buildCoinIndex();
    buildStoneIndex();
}

// One draw chooses the kind of segment by dividing 0 to 1 into bands. With chances of 0.1 for a
// bridge, 0.3 for waves and 0.2 for a hill, a draw of 0.05 gives a bridge, 0.35 waves, 0.55 a hill
// and 0.8 a slope. If the chances add up to more than 1, slopes no longer occur.
bool AutoTerrainGenerator::addSegment()
{
    const AutoTerrain_Config& t = m_records.terrain;
    const float x = m_current.x;
    const float f = rand01();
    const float e = m_records.bridge.bridgeChance;
    const float w = TerrainRamp::blend(t.waveChanceStart, t.waveChanceFar, ramp(x, t.mainRamp));
    const float h = TerrainRamp::blend(t.hillChanceStart, t.hillChanceFar, ramp(x, t.heightRamp));
    if (f < e)
    {
        // m_lastWasBridge stays set after a void draw, so two gaps are always separated by at
        // least one other segment.
        if (m_lastWasBridge || x < kFirstBridgeX)
            return false;
        addBridgeGap(x);
        return true;
    }
    m_lastWasBridge = false;
    if (f <= e + w)
        addWaveRun();
    else if (f < e + w + h)
        addHill(x);
    else
        addSlope(x);
    return true;
}

void AutoTerrainGenerator::flushOutline()
{
    for (const eng::Vec2& p : m_scratch)
        m_outline.push_back({p.x, p.y, false});
    // The floor and the ceiling share m_scratch, so it must be empty before the next piece is
    // written, or floor points would end up in the ceiling.
    m_scratch.clear();
}

void AutoTerrainGenerator::flushCeiling()
{
    m_ceiling.insert(m_ceiling.end(), m_scratch.begin(), m_scratch.end());
    m_scratch.clear();
}

void AutoTerrainGenerator::addBridgeGap(float x)
{
    m_lastWasBridge = true;
    const AutoBridge_Config& b = m_records.bridge;
    const float r = ramp(x / kUnitsPerMetre, b.rampDistance);
    // Gap length in metres, measured along the tilted line between the two edges; the floor of
    // kMinGapLength is needed again because the jitter can undercut it.
    float length = TerrainRamp::blend(b.gapLengthStart, b.gapLengthFar, r) +
                   GameUtil::randomNumber(-b.gapLengthJitter, b.gapLengthJitter);
    length = std::max(length, kMinGapLength);
    const float most = TerrainRamp::blend(b.slopeStart, b.slopeFar, r) / kDegreesPerRadian;
    const float theta = GameUtil::randomNumber(-most, most);
    const eng::Vec2 c = m_current;
    const eng::Vec2 w(x + std::cos(theta) * length * kUnitsPerMetre, c.y + std::sin(theta) * length * kUnitsPerMetre);
    // The near edge is the point the previous segment ended on. It keeps its bridgeGap flag unset;
    // the two pit floor points and the far edge are flagged. The far edge is therefore stored in
    // m_bridgeEnds under the near edge's index, three places further on.
    const int s = static_cast<int>(m_outline.size()) - 1;
    m_outline.push_back({c.x + kPitInset, c.y - kPitDepth, true});
    m_outline.push_back({w.x - kPitInset, w.y - kPitDepth, true});
    m_outline.push_back({w.x, w.y, true});
    m_bridgeStarts.push_back(s);
    m_bridgeEnds[s] = static_cast<int>(m_outline.size()) - 1;
    m_current = w;
    if (isCave())
    {
        m_ceilingCurrent = eng::Vec2(w.x, w.y + ceilingClearance(w.x));
        m_ceiling.push_back(m_ceilingCurrent);
    }
}

void AutoTerrainGenerator::addWaveRun()
{
    const AutoTerrain_Config& t = m_records.terrain;
    // A draw of 0.5 gives 6 waves; there are never fewer than 4.
    const int n = static_cast<int>(rand01() * 5.0f + 4.0f);
    for (int i = 0; i < n; ++i)
    {
        const float x = m_current.x;
        // Worked out anew for each wave, since m_current has moved on and the ramp with it.
        const float r = ramp(x, t.mainRamp);
        const float q = rand01();
        const float wMin = TerrainRamp::blend(t.waveWidthMinStart, t.waveWidthMinFar, r);
        const float wMax = TerrainRamp::blend(t.waveWidthMaxStart, t.waveWidthMaxFar, r);
        const float width = TerrainRamp::blend(wMin, wMax, q);
        const float tt = rand01();
        const float sMin = TerrainRamp::blend(t.waveSteepMinStart, t.waveSteepMinFar, r);
        const float sMax = TerrainRamp::blend(t.waveSteepMaxStart, t.waveSteepMaxFar, r);
        // Height follows width: 800 wide at a steepness of 0.2 gives 160. Odd waves are reversed,
        // so the run goes up and down by turns.
        float h = width * TerrainRamp::blend(sMin, sMax, tt);
        if (i % 2 == 1)
            h = -h;
        const eng::Vec2 w(x + width, m_current.y + h);
        sinuidal(m_scratch, m_current, w);
        flushOutline();
        m_current = w;
        if (isCave())
        {
            // The ceiling rises with the size of the wave, whichever way it goes. With a clearance
            // of 960, h = -160, a wave factor of 0.5, q = 0.5 and a random factor of 0.2 it ends
            // 960 + 160 * 0.6 = 1056 above the floor. `q` also set the width, so both vary
            // together.
            const eng::Vec2 target(
                w.x, w.y + ceilingClearance(x) + std::fabs(h) * (t.ceilingWaveFactor + q * t.ceilingRandomFactor));
            sinuidal(m_scratch, m_ceilingCurrent, target);
            flushCeiling();
            m_ceilingCurrent = target;
        }
    }
}

// A hill or, equally often, a dip, three unit lengths wide and ending at the height where it
// began.
void AutoTerrainGenerator::addHill(float x)
{
    const AutoTerrain_Config& t = m_records.terrain;
    const float size = TerrainRamp::blend(t.heightStart, t.heightFar, ramp(x, t.heightRamp));
    const float sign = rand01() < 0.5f ? -1.0f : 1.0f;
    const float j = sign * size * GameUtil::randomNumber(0.9f, 1.1f);
    const eng::Vec2 c = m_current;
    const eng::Vec2 w(x + 3.0f * t.unitLength, c.y);
    if (stepChance(x) >= rand01())
    {
        // The staircase form passes through its middle point at the full `j`, whereas the smooth
        // form below reaches only half of it: 200 against 100 for j = 200.
        const eng::Vec2 m(x + 1.5f * t.unitLength, c.y + j);
        createWaveWithHill(m_scratch, c, m);
        createWaveWithHill(m_scratch, m, w);
    }
    else
    {
        sinuidal(m_scratch, c, w, j);
    }
    flushOutline();
    if (isCave())
    {
        const eng::Vec2 target(w.x, w.y + kCeilingHillClearance);
        // Bent by the same `j` as the floor, so the passage keeps its height over a hill and
        // through a dip.
        sinuidal(m_scratch, m_ceilingCurrent, target, j);
        flushCeiling();
        m_ceilingCurrent = target;
    }
    m_current = w;
}

void AutoTerrainGenerator::addSlope(float x)
{
    const AutoTerrain_Config& t = m_records.terrain;
    ++m_slopeCount;
    const float l = rand01();
    // `l` serves twice: it scales the far part of the height, and compared with the threshold it
    // decides the direction. Slopes that keep the sign of `k` are thus the ones with the smaller
    // draws.
    float k = t.heightStart + (t.heightFar - t.heightStart) * ramp(x, t.heightRamp) * l;
    if (l > m_slopeThreshold)
        k = -k;
    else
        ++m_risingCount;
    const float ratio = static_cast<float>(m_risingCount) / static_cast<float>(m_slopeCount);
    // Feedback that steers the share of rising slopes towards upSlopeRatio. With a ratio of 0.5
    // and the threshold at 0, a first draw of 0.4 falls and lifts the threshold to 0.25; a second
    // draw of 0.2 then rises, the share is 1 of 2 and the threshold stays.
    m_slopeThreshold += (t.upSlopeRatio - ratio) * 0.5f;
    const eng::Vec2 w(x + t.unitLength, m_current.y + k);
    if (stepChance(x) >= rand01())
        createWaveWithHill(m_scratch, m_current, w);
    else
        sinuidal(m_scratch, m_current, w);
    flushOutline();
    m_current = w;
    if (isCave())
    {
        const eng::Vec2 target(
            w.x, w.y + ceilingClearance(x) + std::fabs(k) * (t.ceilingWaveFactor + l * t.ceilingRandomFactor));
        sinuidal(m_scratch, m_ceilingCurrent, target);
        flushCeiling();
        m_ceilingCurrent = target;
    }
}

// ---- indexes ----

void AutoTerrainGenerator::buildTreeIndex()
{
    const AutoTree_Config& c = m_records.tree;
    const int n = static_cast<int>(m_outline.size());
    // Only the first group's size is jittered. If it comes out at 0 or less, the map has no trees
    // at all.
    int groupSize = c.groupSizeStart + GameUtil::randomNumber(-c.groupSizeJitter, c.groupSizeJitter);
    if (groupSize <= 0)
        return;
    int i = GameUtil::randomNumber(12, 18);
    if (i >= n)
        return;
    float lastX = m_outline[size_t(i)].x;
    int placed = 0;
    for (; i < n; ++i)
    {
        const TerrainPoint& p = m_outline[size_t(i)];
        if (metresBeyond(i, lastX) > kTreeSpacing && !p.bridgeGap)
        {
            m_treeIndex.push_back(i);
            lastX = p.x;
            ++placed;
        }
        if (placed != groupSize)
            continue;
        const float r = ramp(p.x / kUnitsPerMetre, c.rampDistance);
        const float gap = c.groupGapStart - (c.groupGapStart - c.groupGapFar) * r;
        // Skips the gap between groups in strides of 50 points, so the real gap can be longer than
        // the one asked for. `lastX` is still the last tree of the finished group.
        int j = i;
        while (j < n && metresBeyond(j, lastX) <= gap)
            j += 50;
        if (j >= n)
            return;
        const float r2 = ramp(m_outline[size_t(j)].x / kUnitsPerMetre, c.rampDistance);
        // Adding 0.5 before the cast rounds to the nearest whole number: from 2 to 5 trees at a
        // ramp of 0.5 is 3.5, which gives 4.
        groupSize = static_cast<int>(static_cast<float>(c.groupSizeStart) +
                                     static_cast<float>(c.groupSizeFar - c.groupSizeStart) * r2 + 0.5f);
        placed = 0;
        i = j;
    }
}

void AutoTerrainGenerator::buildGasIndex()
{
    const AutoGas_Config& c = m_records.gas;
    const int n = static_cast<int>(m_outline.size());
    constexpr int kFirst = 16;
    constexpr int kStride = 6;
    if (n <= kFirst)
        return;
    // The gap grows with each can: a start of 100 m and an increment of 10 m give 130 m for placed
    // = 3, before jitter. The lower limit keeps a large negative jitter from putting cans on top
    // of each other.
    const auto gapFor = [&](int placed) {
        return std::max(kMinObjectGap, c.gapStart + static_cast<float>(placed) * c.gapIncrement +
                                           GameUtil::randomNumber(-c.gapJitter, c.gapJitter));
    };
    float gap = gapFor(0);
    float refX = m_outline[kFirst].x;
    int i = kFirst;
    for (; i < n; i += kStride)
    {
        if (metresBeyond(i, refX) > gap)
            break;
    }
    if (i >= n)
        return;
    m_gasIndex.push_back(i);
    refX = m_outline[size_t(i)].x;
    int placed = 0;
    for (i += kStride; i < n; i += kStride)
    {
        // The first gap is used for the second can too; after that a new one is drawn for each
        // can. A can that would land on a bridge point waits for the next stride.
        if (metresBeyond(i, refX) > gap && !m_outline[size_t(i)].bridgeGap)
        {
            m_gasIndex.push_back(i);
            refX = m_outline[size_t(i)].x;
            ++placed;
            gap = gapFor(placed);
        }
    }
}

void AutoTerrainGenerator::buildCoinIndex()
{
    // Replaces the whole list, whereas the other index passes append and depend on reset() having
    // emptied theirs.
    m_coinIndex = TerrainCoinIndex::buildSkippingPits(m_outline, m_records.coin);
}

void AutoTerrainGenerator::buildStoneIndex()
{
    const AutoStone_Config& c = m_records.stone;
    const int n = static_cast<int>(m_outline.size());
    constexpr int kFirst = 10;
    if (n <= kFirst)
        return;
    // The cast drops the fraction, so 4 stones with a jitter of -0.3 become 2. A small size can
    // end as 0, and the entry is recorded all the same.
    int count = static_cast<int>(static_cast<float>(c.groupSizeStart) *
                                 (1.0f + GameUtil::randomNumber(-c.groupSizeJitter, c.groupSizeJitter)));
    float gap = std::max(kMinObjectGap, c.groupGapStart + GameUtil::randomNumber(-c.groupGapJitter, c.groupGapJitter));
    float refX = m_outline[kFirst].x;
    int i = kFirst;
    for (; i < n; i += 30)
    {
        if (metresBeyond(i, refX) > gap && isLevelForStones(i))
            break;
    }
    if (i >= n)
        return;
    m_stoneIndex.push_back({i, count});
    refX = m_outline[size_t(i)].x;
    for (i += 5; i < n; i += 5)
    {
        const TerrainPoint& p = m_outline[size_t(i)];
        // The distance test comes first because isLevelForStones() walks over the neighbouring
        // points and is the costly one.
        if (metresBeyond(i, refX) <= gap || p.bridgeGap || !isLevelForStones(i))
            continue;
        m_stoneIndex.push_back({i, count});
        refX = p.x;
        // Gap and size for the next heap follow from where this one lies; from here on only the
        // size is jittered.
        const float r = ramp(p.x / kUnitsPerMetre, c.rampDistance);
        gap = std::max(kMinObjectGap, c.groupGapStart - r * (c.groupGapStart - c.groupGapFar));
        const int base = static_cast<int>(static_cast<float>(c.groupSizeStart) +
                                          static_cast<float>(c.groupSizeFar - c.groupSizeStart) * r);
        count = static_cast<int>(static_cast<float>(base) *
                                 (1.0f + GameUtil::randomNumber(-c.groupSizeJitter, c.groupSizeJitter)));
    }
}

// Two scans around the point: the first wants nearly level ground without a pit on both sides, the
// second only looks ahead for a climb, so falling ground further on is accepted.
bool AutoTerrainGenerator::isLevelForStones(int index) const
{
    const int n = static_cast<int>(m_outline.size());
    const float reach = kStoneFlatReach * kUnitsPerMetre;
    const float centreX = m_outline[size_t(index)].x;
    int from = index;
    // Goes back to the first point at or beyond the reach, so that the piece crossing the 240-unit
    // limit is tested as well.
    while (from > 0 && centreX - m_outline[size_t(from)].x < reach)
        --from;
    for (int i = from; i + 1 < n && m_outline[size_t(i)].x - centreX < reach; ++i)
    {
        const TerrainPoint& a = m_outline[size_t(i)];
        const TerrainPoint& b = m_outline[size_t(i + 1)];
        if (a.bridgeGap || b.bridgeGap || b.x <= a.x || std::fabs(b.y - a.y) > kStoneSlope * (b.x - a.x))
            return false;
    }
    const float climbReach = kStoneClimbReach * kUnitsPerMetre;
    for (int i = index; i + 1 < n && m_outline[size_t(i)].x - centreX < climbReach; ++i)
    {
        const TerrainPoint& a = m_outline[size_t(i)];
        const TerrainPoint& b = m_outline[size_t(i + 1)];
        // Clamping the width to 0 makes any rise on a vertical or backward piece count as too
        // steep.
        if (b.y - a.y > kStoneClimb * std::max(b.x - a.x, 0.0f))
            return false;
    }
    return true;
}

// Index of the last point before `before` that lies left of `x`, or 1 if there is none; point 0 is
// never the answer. With points at x = 0, 100, 200 and 300 and before = 3, x = 150 gives 1. The
// binary search is valid only on a sorted outline, so otherwise the points are scanned backwards,
// with the same result.
int AutoTerrainGenerator::lastPointBelow(int before, float x) const
{
    if (m_outlineRises)
    {
        const auto first = m_outline.begin() + 1;
        const auto end = m_outline.begin() + std::max(before, 1);
        const auto atOrBeyond =
            std::lower_bound(first, end, x, [](const TerrainPoint& p, float at) { return p.x < at; });
        return atOrBeyond == first ? 1 : static_cast<int>(atOrBeyond - m_outline.begin()) - 1;
    }
    for (int k = before - 1; k >= 1; --k)
    {
        if (m_outline[size_t(k)].x < x)
            return k;
    }
    return 1;
}

// Equal x values are allowed. The comparison leaves out point 0 because lastPointBelow() never
// searches it. Values that are not finite are rejected, since NaN would pass the comparison and
// break the binary search.
bool AutoTerrainGenerator::outlineRises() const
{
    for (size_t i = 1; i < m_outline.size(); ++i)
    {
        if (!std::isfinite(m_outline[i].x) || (i > 1 && m_outline[i].x < m_outline[i - 1].x))
            return false;
    }
    return true;
}

// The results are in metres, unlike the outline. Every call draws its jitter afresh, so a caller
// that needs the same checkpoints again must keep the list.
std::vector<eng::Vec2> AutoTerrainGenerator::buildCheckPoints(float startXMetres) const
{
    const AutoCheckPoint_Config& c = m_records.checkPoint;
    std::vector<eng::Vec2> checkPoints;
    const int n = static_cast<int>(m_outline.size());
    if (n < 2)
        return checkPoints;
    const auto distanceFor = [&](int placed) {
        return std::max(kMinObjectGap, c.distanceStart + static_cast<float>(placed) * c.distanceIncrement +
                                           GameUtil::randomNumber(-c.distanceJitter, c.distanceJitter));
    };
    float refX = m_outline[0].x;
    float d = distanceFor(0);
    for (int i = 1; i < n; ++i)
    {
        const float t = d + startXMetres;
        if (metresBeyond(i, refX) <= t)
            continue;
        const float tx = t * kUnitsPerMetre;
        const TerrainPoint& pq = m_outline[size_t(lastPointBelow(i, tx))];
        const TerrainPoint& pp = m_outline[size_t(i)];
        const float span = pp.x - pq.x;
        // For i = 1 the search falls back to point 1 itself, which makes the span 0; m = 1 then
        // simply takes that point's height.
        const float m = span != 0.0f ? (tx - pq.x) / span : 1.0f;
        // Weighted height of the two points, converted to metres and lifted by 0.1 m: heights 0
        // and 400 with m = 0.25 give 100 units, so 1.25 + 0.1 = 1.35.
        const float y = (m * pp.y + (1.0f - m) * pq.y) / kUnitsPerMetre + 0.1f;
        checkPoints.emplace_back(t, y);
        refX = tx;
        d = distanceFor(static_cast<int>(checkPoints.size()));
    }
    return checkPoints;
}
