#include "level/AutoTerrainConfigLoader.h"
#include "level/Terrain.h"
#include "level/TerrainCoinIndex.h"
#include "level/TerrainFilter.h"
#include "level/TerrainPolygon.h"
#include "level/TerrainSurface.h"

#include "core/Director.h"
#include "node/Scene.h"
#include "race/AutoDriver.h"
#include "race/RaceGameNode.h"
#include "race/RaceOutcome.h"
#include "render/NullRenderer.h"
#include "render/Texture2D.h"
#include "render/TextureCache.h"
#include "testing/TestHost.h"
#include "world/BodyNodeFactory.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include "support/GameSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace
{

using eng::Vec2;

// ---- outline filter -------------------------------------------------------------------------

struct FilterCase
{
    const char* name;
    std::vector<Vec2> metres;
    std::vector<size_t> kept; // indices into `metres`
};

TEST(TerrainFilterTest, KeepsPointsWhoseNextStepIsNeitherTinyNorHuge)
{
    const std::vector<FilterCase> cases = {
        {"empty", {}, {}},
        {"one point", {{1, 2}}, {0}},
        {"two points: only the last", {{0, 0}, {1, 0}}, {1}},
        {"five points keep 0, 1, 2 and 4", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {0, 1, 2, 4}},
        {"0.1 m to the next: dropped", {{0, 0}, {0.1f, 0}, {1, 0}, {2, 0}, {3, 0}}, {1, 2, 4}},
        {"12 m to the next: dropped", {{0, 0}, {12, 0}, {13, 0}, {14, 0}}, {1, 3}},
        {"squared step of exactly 125: dropped", {{0, 0}, {10, 5}, {11, 5}, {12, 5}}, {1, 3}},
        {"just under 125 stays", {{0, 0}, {10, 4.9f}, {11, 5}, {12, 5}}, {0, 1, 3}},
        {"last point kept even right after its neighbour", {{0, 0}, {1, 0}, {2, 0}, {2.01f, 0}}, {0, 1, 3}},
    };
    for (const FilterCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TerrainFilter::Result result = TerrainFilter::filterOutline(c.metres);
        EXPECT_EQ(result.sourceIndex, c.kept);
        ASSERT_EQ(result.outline.size(), c.kept.size());
        for (size_t k = 0; k < c.kept.size(); ++k)
        {
            EXPECT_EQ(result.outline[k], c.metres[c.kept[k]] * 80.0f) << "kept point " << k;
        }
        EXPECT_TRUE(result.backwards.empty());
    }
}

TEST(TerrainFilterTest, KeepsBackwardPointsAndReportsThem)
{
    // Point 1 lies right of point 2: the outline turns back there, as an overhang would.
    const TerrainFilter::Result result =
        TerrainFilter::filterOutline({{0, 0}, {3, 1}, {2, 2}, {4, 2}, {5, 2}, {6, 2}});
    EXPECT_EQ(result.sourceIndex, (std::vector<size_t>{0, 1, 2, 3, 5}));
    EXPECT_EQ(result.backwards, (std::vector<size_t>{1}));
    EXPECT_EQ(result.outline[1], Vec2(240, 80));
}

// ---- coin index -----------------------------------------------------------------------------

/// A flat outline with a point every 0.5 m (40 drawing units).
std::vector<Vec2> flatOutline(int count)
{
    std::vector<Vec2> points;
    for (int i = 0; i < count; ++i)
    {
        points.emplace_back(40.0f * static_cast<float>(i), 100.0f);
    }
    return points;
}

/// A record without jitter: the walk draws nothing random.
AutoCoin_Config steadyCoins(int valueStart, int valueFar, float gapStart, float gapFar, float ramp)
{
    AutoCoin_Config c;
    c.name = "steady";
    c.groupGapStart = gapStart;
    c.groupGapFar = gapFar;
    c.groupValueStart = valueStart;
    c.groupValueFar = valueFar;
    c.rampDistance = ramp;
    return c;
}

std::vector<int> pointIndices(const std::vector<CoinIndexInfo>& coins)
{
    std::vector<int> out;
    for (const CoinIndexInfo& c : coins)
    {
        out.push_back(c.pointIndex);
    }
    return out;
}

/// Cuts the coins into groups: a jump of more than `spacing` points starts a new one.
std::vector<std::vector<CoinIndexInfo>> groupsOf(const std::vector<CoinIndexInfo>& coins, int spacing)
{
    std::vector<std::vector<CoinIndexInfo>> groups;
    for (size_t i = 0; i < coins.size(); ++i)
    {
        if (i == 0 || coins[i].pointIndex - coins[i - 1].pointIndex > spacing)
        {
            groups.emplace_back();
        }
        groups.back().push_back(coins[i]);
    }
    return groups;
}

int groupTotal(const std::vector<CoinIndexInfo>& group)
{
    return std::accumulate(group.begin(), group.end(), 0,
                           [](int sum, const CoinIndexInfo& c) { return sum + c.value; });
}

TEST(TerrainCoinIndexTest, LaysGroupsAlongTheOutlineWithTheirGapsAndSpacing)
{
    // 7 coins of 1 per group, 20 m between groups, on 200 m of ground.
    const std::vector<CoinIndexInfo> coins =
        TerrainCoinIndex::build(flatOutline(400), steadyCoins(7, 7, 20.0f, 20.0f, 1000.0f));

    // First coin: from point 10 (5 m) in strides of 30 points, the first more than 20 m on
    // is point 70 (35 m). Then every third point (1.5 m > 1.2 m). A group's end is followed
    // by strides of 9 points until more than 20 m lie behind the last coin (45 points);
    // the next group starts at the point after that. The last group runs off the end.
    std::vector<int> expected;
    for (int start : {70, 134, 198, 262, 326})
    {
        for (int k = 0; k < 7; ++k)
        {
            expected.push_back(start + 3 * k);
        }
    }
    for (int index : {390, 393, 396, 399})
    {
        expected.push_back(index);
    }
    EXPECT_EQ(pointIndices(coins), expected);
    for (const CoinIndexInfo& c : coins)
    {
        EXPECT_EQ(c.value, 1);
    }
}

TEST(TerrainCoinIndexTest, GroupTotalsGrowAlongTheRamp)
{
    // Totals from 7 towards 40 with a 50 m ramp; gaps fixed at 20 m as above.
    const std::vector<CoinIndexInfo> coins =
        TerrainCoinIndex::build(flatOutline(2000), steadyCoins(7, 40, 20.0f, 20.0f, 50.0f));
    const auto groups = groupsOf(coins, 3);
    ASSERT_GE(groups.size(), 4u);
    EXPECT_EQ(groupTotal(groups[0]), 7);
    // The second group's total is blended at the point that closed the gap: the first
    // group ends at 88, nine-point strides reach 133 (22.5 m on), x = 66.5 m.
    const float r = static_cast<float>(2.0 / M_PI * std::atan(66.5 / 50.0));
    EXPECT_EQ(groupTotal(groups[1]), static_cast<int>(7.0f + r * 33.0f));
    EXPECT_EQ(groups[1].front().pointIndex, 134);
    for (size_t g = 1; g + 1 < groups.size(); ++g)
    {
        EXPECT_GE(groupTotal(groups[g]), groupTotal(groups[g - 1])) << "group " << g;
    }
    EXPECT_LE(groupTotal(groups[groups.size() - 2]), 40);
}

TEST(TerrainCoinIndexTest, GapsShrinkTowardsTheFarGap)
{
    const std::vector<CoinIndexInfo> coins =
        TerrainCoinIndex::build(flatOutline(3000), steadyCoins(7, 7, 40.0f, 10.0f, 100.0f));
    const auto groups = groupsOf(coins, 3);
    ASSERT_GE(groups.size(), 5u);
    const auto gapAfter = [&](size_t g) { return groups[g + 1].front().pointIndex - groups[g].back().pointIndex; };
    EXPECT_GT(gapAfter(0), gapAfter(groups.size() - 2));
    // Far along the gap tends to 10 m: never less than 20 points, plus the stride rounding.
    EXPECT_GE(gapAfter(groups.size() - 2), 20);
}

TEST(TerrainCoinIndexTest, NoCoinsWhenTheFirstGroupIsWorthNothingOrTheGroundIsTooShort)
{
    EXPECT_TRUE(TerrainCoinIndex::build(flatOutline(400), steadyCoins(0, 50, 20.0f, 20.0f, 10.0f)).empty());
    EXPECT_TRUE(TerrainCoinIndex::build(flatOutline(60), steadyCoins(7, 7, 20.0f, 20.0f, 1000.0f)).empty());
    EXPECT_TRUE(TerrainCoinIndex::build(flatOutline(10), steadyCoins(7, 7, 0.0f, 0.0f, 1000.0f)).empty());
    EXPECT_TRUE(TerrainCoinIndex::build({}, steadyCoins(7, 7, 0.0f, 0.0f, 1000.0f)).empty());
}

TEST(TerrainCoinIndexTest, GroupsWorthNothingAreStridedOverUntilTheEnd)
{
    // With no ramp distance every later group is at its far value, 0: only the first group.
    const std::vector<CoinIndexInfo> coins =
        TerrainCoinIndex::build(flatOutline(3000), steadyCoins(7, 0, 20.0f, 20.0f, 0.0f));
    EXPECT_EQ(coins.size(), 7u);
    EXPECT_EQ(coins.front().pointIndex, 70);
}

TEST(TerrainCoinIndexTest, TheSpacingWalkPassesOverSkippedPoints)
{
    const auto skip = [](int index) { return index >= 73 && index <= 80; };
    const std::vector<CoinIndexInfo> coins =
        TerrainCoinIndex::build(flatOutline(200), steadyCoins(7, 7, 20.0f, 20.0f, 1000.0f), skip);
    ASSERT_GE(coins.size(), 3u);
    EXPECT_EQ(coins[0].pointIndex, 70);
    EXPECT_EQ(coins[1].pointIndex, 81);
    EXPECT_EQ(coins[2].pointIndex, 84);
}

TEST(TerrainCoinIndexTest, JitteredGroupsStayWithinTheirSpread)
{
    AutoCoin_Config config = steadyCoins(20, 20, 20.0f, 20.0f, 1000.0f);
    config.groupValueJitter = 0.5f;
    config.groupGapJitter = 5.0f;
    for (long seed = 1; seed <= 20; ++seed)
    {
        srand48(seed);
        const auto groups = groupsOf(TerrainCoinIndex::build(flatOutline(4000), config), 3);
        ASSERT_GE(groups.size(), 3u);
        // A first gap of 15 to 25 m, from point 10 in strides of 15 m: always point 70.
        EXPECT_EQ(groups[0].front().pointIndex, 70);
        for (size_t g = 0; g + 1 < groups.size(); ++g)
        {
            EXPECT_GE(groupTotal(groups[g]), 10) << "seed " << seed << " group " << g;
            EXPECT_LE(groupTotal(groups[g]), 30) << "seed " << seed << " group " << g;
        }
    }
}

// ---- fill and surface strips ----------------------------------------------------------------

TEST(TerrainPolygonTest, FillReachesFarBelowTheGroundOrAboveTheCeiling)
{
    std::vector<Vec2> positions;
    std::vector<Vec2> texCoords;
    TerrainPolygon::buildStrip({{0, 0}, {100, 50}}, false, 64.0f, positions, texCoords);
    EXPECT_EQ(positions, (std::vector<Vec2>{{0, 0}, {0, -80000}, {100, 50}, {100, -79950}}));
    ASSERT_EQ(texCoords.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(texCoords[i], positions[i] / 64.0f) << "vertex " << i;
    }

    TerrainPolygon::buildStrip({{0, 0}, {100, 50}}, true, 64.0f, positions, texCoords);
    EXPECT_EQ(positions, (std::vector<Vec2>{{0, 0}, {0, 80000}, {100, 50}, {100, 80050}}));
}

void expectNear(const Vec2& actual, const Vec2& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

TEST(TerrainSurfaceTest, BandHangsIntoTheGroundWithItsTopRowOutside)
{
    std::vector<Vec2> positions;
    std::vector<Vec2> texCoords;
    TerrainSurface::buildStrip({{0, 0}, {100, 0}, {200, 0}}, false, 128.0f, 32.0f, positions, texCoords);
    // First segment: a pair at its start and at its end; the last segment only at its end.
    EXPECT_EQ(positions, (std::vector<Vec2>{{0, 8}, {0, -24}, {100, 8}, {100, -24}, {200, 8}, {200, -24}}));
    // v runs between the centres of the picture's outer rows (32 high): at exactly 0 or 1 the
    // repeating texture's filter blends the top and bottom rows into a dashed edge.
    const float top = 0.5f / 32.0f;
    const float bottom = 1.0f - top;
    EXPECT_EQ(texCoords, (std::vector<Vec2>{{0, top}, {0, bottom}, {100.0f / 128, top}, {100.0f / 128, bottom},
                                            {200.0f / 128, top}, {200.0f / 128, bottom}}));

    // A ceiling's band lies above its line.
    TerrainSurface::buildStrip({{0, 0}, {100, 0}, {200, 0}}, true, 128.0f, 32.0f, positions, texCoords);
    EXPECT_EQ(positions, (std::vector<Vec2>{{0, -8}, {0, 24}, {100, -8}, {100, 24}, {200, -8}, {200, 24}}));
}

TEST(TerrainSurfaceTest, NormalsFollowEachSegmentAndTheFirstIsTheBisector)
{
    std::vector<Vec2> positions;
    std::vector<Vec2> texCoords;
    // Flat, then 45 degrees up, then flat; segment lengths 100, 100·√2, 100.
    TerrainSurface::buildStrip({{0, 0}, {100, 0}, {200, 100}, {300, 100}}, false, 100.0f, 20.0f, positions,
                               texCoords);
    ASSERT_EQ(positions.size(), 10u); // 4 per segment but 2 for the last
    // The first normal is halfway between straight down and down-right at 45 degrees.
    const float a = static_cast<float>(-67.5 * M_PI / 180.0);
    const Vec2 first(std::cos(a), std::sin(a));
    expectNear(positions[0], first * -8.0f, "first start, outside");
    expectNear(positions[1], first * 12.0f, "first start, inside");
    expectNear(positions[2], Vec2(100, 0) - first * 8.0f, "first end, outside");
    // The sloped segment's own normal, at both its ends.
    const Vec2 slope = Vec2(1, -1).normalized();
    expectNear(positions[4], Vec2(100, 0) - slope * 8.0f, "slope start");
    expectNear(positions[7], Vec2(200, 100) + slope * 12.0f, "slope end, inside");
    // u grows with the distance along the outline.
    const float along = 100.0f + 100.0f * std::sqrt(2.0f);
    EXPECT_NEAR(texCoords[6].x, along / 100.0f, 1e-4f);
    EXPECT_NEAR(texCoords[9].x, (along + 100.0f) / 100.0f, 1e-4f);
    EXPECT_EQ(texCoords[9].y, 1.0f - 0.5f / 20.0f);
}

TEST(TerrainSurfaceTest, OutlinesOfFewerThanThreePointsGetNoBand)
{
    std::vector<Vec2> positions{{1, 1}};
    std::vector<Vec2> texCoords{{1, 1}};
    TerrainSurface::buildStrip({{0, 0}, {100, 0}}, false, 128.0f, 32.0f, positions, texCoords);
    EXPECT_TRUE(positions.empty());
    EXPECT_TRUE(texCoords.empty());
}

/// The engine on the null renderer with one theme's ground pictures in the texture cache.
class TerrainDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        addPicture(TerrainPolygon::texturePath("testtheme"), 64, 64);
        addPicture(TerrainSurface::texturePath("testtheme"), 128, 32);
    }

    static eng::Texture2D* addPicture(const std::string& key, int width, int height)
    {
        eng::Texture2D* texture = eng::Texture2D::createWithPixels(
            std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 200), width, height);
        eng::Director::getInstance()->getTextureCache()->addTexture(key, texture);
        return texture;
    }

    eng::TestHost m_host;
};

TEST_F(TerrainDrawTest, FillAndBandDrawOneRepeatingStripEach)
{
    const std::vector<Vec2> outline{{0, 100}, {200, 150}, {400, 120}, {600, 130}};
    eng::Scene* scene = eng::Scene::create();
    TerrainPolygon* fill = TerrainPolygon::create(outline, false, "testtheme");
    TerrainSurface* band = TerrainSurface::create(outline, false, "testtheme");
    ASSERT_TRUE(fill && band);
    scene->addChild(fill, 20);
    scene->addChild(band, 21);
    m_host.runScene(scene);
    m_host.runFrames(1);

    auto* renderer = dynamic_cast<eng::NullRenderer*>(eng::Director::getInstance()->getRenderer());
    ASSERT_NE(renderer, nullptr);
    const auto& calls = renderer->getLastFrameDrawCalls();
    ASSERT_EQ(calls.size(), 2u);
    const eng::Texture2D* fillTexture = fill->getTexture();
    const eng::Texture2D* bandTexture = band->getTexture();
    EXPECT_EQ(calls[0].texture, fillTexture);
    EXPECT_EQ(calls[1].texture, bandTexture);
    for (const auto& call : calls)
    {
        EXPECT_EQ(call.kind, eng::NullRenderer::DrawCall::Kind::Strip);
    }
    EXPECT_EQ(calls[0].count, 8u);  // two per point
    EXPECT_EQ(calls[1].count, 10u); // 4 per segment, 2 for the last
    EXPECT_TRUE(fillTexture->isRepeat() && fillTexture->isLinearFilter());
    EXPECT_TRUE(bandTexture->isRepeat() && bandTexture->isLinearFilter());
    // The fill's top edge follows the outline in the world.
    ASSERT_EQ(calls[0].vertices.size(), 8u);
    EXPECT_FLOAT_EQ(calls[0].vertices[2].x, 200.0f);
    EXPECT_FLOAT_EQ(calls[0].vertices[2].y, 150.0f);
}

TEST_F(TerrainDrawTest, AMissingPictureDrawsNothing)
{
    testsupport::LogCapture log;
    eng::Scene* scene = eng::Scene::create();
    TerrainPolygon* fill = TerrainPolygon::create({{0, 0}, {100, 0}, {200, 0}}, false, "notheme");
    ASSERT_NE(fill, nullptr);
    scene->addChild(fill);
    m_host.runScene(scene);
    m_host.runFrames(1);
    auto* renderer = dynamic_cast<eng::NullRenderer*>(eng::Director::getInstance()->getRenderer());
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->getLastFrameDrawCalls().empty());
    EXPECT_TRUE(log.saw("notheme/fill.png"));
}

// ---- the terrain in a race world ------------------------------------------------------------

/// A level object standing in for the coin and stone classes: remembers what it was made for.
class PlacedObject : public BodyNode
{
public:
    explicit PlacedObject(int value) : m_value(value) {}
    int m_value;
};

/// A race world with a ground terrain whose body sits where the level reader puts it (the
/// page's top-left corner, 10 m up): 250 m of flat ground 5 m above the world's floor, a
/// point every 0.5 m, and a coin record for the map.
class TerrainStreamTest : public TerrainDrawTest
{
protected:
    static constexpr float kPageHeight = 10.0f; // metres
    static constexpr int kPoints = 500;

    void SetUp() override
    {
        TerrainDrawTest::SetUp();
        ASSERT_TRUE(AutoTerrainConfigLoader::getInstance()->initFromLines(
            {"#COINPARAM", "name,gapStart,gapFar,gapJitter,valueStart,valueFar,valueJitter,ramp",
             "map1,20,20,0,7,7,0,1000"},
            "terrain.csv"));
        m_game = GameNode::createEmpty();
        ASSERT_NE(m_game.get(), nullptr);
        m_terrain = makeTerrain(0);
    }

    Terrain* makeTerrain(int kind)
    {
        b2BodyDef def;
        def.position.Set(0.0f, kPageHeight);
        b2Body* body = m_game->getWorld()->CreateBody(&def);
        auto* terrain = makeBodyNode<Terrain>(kind);
        terrain->setTheme("testtheme");
        terrain->setMapName("map1");
        EXPECT_TRUE(terrain->initWithBody(body, m_game.get()));
        m_game->addBodyNode(terrain, 0);
        std::vector<Vec2> metres;
        for (int i = 0; i < kPoints; ++i)
        {
            metres.emplace_back(0.5f * static_cast<float>(i), -5.0f);
        }
        terrain->setTerrainPoints(metres);
        return terrain;
    }

    void installMakers()
    {
        m_terrain->setObjectMakers(
            [this](int value) {
                auto* coin = makeBodyNode<PlacedObject>(value);
                m_coins.push_back(coin);
                return coin;
            },
            [this]() {
                auto* stone = makeBodyNode<PlacedObject>(-1);
                m_stones.push_back(stone);
                return stone;
            });
    }

    /// Puts the camera where it follows a car at `carX` points (zoom 1), then one update.
    void cameraAt(float carX)
    {
        const float quarter = 0.25f * eng::Director::getInstance()->getVisibleSize().width;
        m_game->getWorldLayer()->setPositionX(quarter - carX);
        m_terrain->setCarPosition(Vec2(carX, 400.0f));
        m_terrain->update(1.0f / 60.0f);
    }

    /// The x range (metres) each edge fixture of the terrain covers, left to right.
    std::vector<std::pair<float, float>> edges() const
    {
        std::vector<std::pair<float, float>> spans;
        for (b2Fixture* f = m_terrain->getBody()->GetFixtureList(); f; f = f->GetNext())
        {
            EXPECT_EQ(f->GetType(), b2Shape::e_edge);
            const auto* edge = static_cast<const b2EdgeShape*>(f->GetShape());
            spans.emplace_back(edge->m_vertex1.x, edge->m_vertex2.x);
        }
        std::sort(spans.begin(), spans.end());
        return spans;
    }

    testsupport::LogCapture m_log;
    eng::RefPtr<GameNode> m_game;
    Terrain* m_terrain = nullptr;
    std::vector<PlacedObject*> m_coins;
    std::vector<PlacedObject*> m_stones;
};

TEST_F(TerrainStreamTest, TheWholeOutlineIsGroundWhereverTheCameraHasBeen)
{
    // Before any update, after the camera ran far on, and after it came back: one edge per
    // segment, end to end without a gap, from the first point to the last.
    const size_t segments = m_terrain->getOutline().size() - 1;
    for (const float carX : {-1.0f, 284.0f, 19000.0f, 284.0f})
    {
        SCOPED_TRACE(testing::Message() << "car at " << carX);
        if (carX >= 0.0f)
        {
            cameraAt(carX);
        }
        const auto spans = edges();
        ASSERT_EQ(spans.size(), segments);
        ASSERT_EQ(m_terrain->getEdges().size(), segments);
        EXPECT_FLOAT_EQ(spans.front().first, 0.0f);
        EXPECT_FLOAT_EQ(spans.back().second, 0.5f * (kPoints - 1));
        for (size_t i = 1; i < spans.size(); ++i)
        {
            ASSERT_FLOAT_EQ(spans[i].first, spans[i - 1].second) << "edges leave no gap";
        }
    }

    // Balls dropped far ahead of the camera, under it and far behind it all come to rest on
    // the ground, 5 m above the world's floor.
    cameraAt(8284.0f);
    std::vector<b2Body*> balls;
    for (const float x : {1.0f, 60.0f, 103.0f, 180.0f, 249.0f})
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(x, 8.0f);
        balls.push_back(m_game->getWorld()->CreateBody(&def));
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        balls.back()->CreateFixture(&circle, 1.0f);
    }
    for (int i = 0; i < 180; ++i)
    {
        m_game->getWorld()->Step(1.0f / 60.0f, 10, 10);
    }
    for (const b2Body* ball : balls)
    {
        EXPECT_NEAR(ball->GetPosition().y, 5.5f, 0.05f) << "ball at x " << ball->GetPosition().x;
    }
}

TEST_F(TerrainStreamTest, AnUpdateWithTheCameraWhereItWasStreamsNothing)
{
    cameraAt(2000.0f);
    const size_t streamed = m_terrain->getStreamCount();
    const auto spans = edges();
    m_terrain->update(1.0f / 60.0f); // the race's own call after its steps, same camera
    m_terrain->setCarPosition(Vec2(2100.0f, 400.0f)); // the car alone does not move the window
    m_terrain->update(1.0f / 60.0f);
    EXPECT_EQ(m_terrain->getStreamCount(), streamed);
    EXPECT_EQ(edges(), spans);

    // The zoom, the outline's objects waiting for a maker, or the camera itself: streams again.
    const int right = m_terrain->getRightIndex();
    m_terrain->setCameraScale(0.5f);
    m_terrain->update(1.0f / 60.0f);
    EXPECT_EQ(m_terrain->getStreamCount(), streamed + 1);
    EXPECT_GT(m_terrain->getRightIndex(), right) << "zoomed out, the view reaches further";
    installMakers();
    m_terrain->update(1.0f / 60.0f);
    EXPECT_EQ(m_terrain->getStreamCount(), streamed + 2);
    EXPECT_FALSE(m_coins.empty()) << "the coins that waited for a maker are placed";
    cameraAt(2001.0f);
    EXPECT_EQ(m_terrain->getStreamCount(), streamed + 3);
}

TEST_F(TerrainStreamTest, TheWindowFollowsTheCameraAsAFreshWalkWouldPlaceIt)
{
    // An outline that runs backwards in places (an overhang every 40 points), so a walk that
    // carried on from the wrong place would stop at another point than a fresh one.
    std::vector<Vec2> metres;
    for (int i = 0; i < kPoints; ++i)
    {
        const float back = i % 40 == 20 ? -1.2f : 0.0f;
        metres.emplace_back(0.5f * static_cast<float>(i) + back, -5.0f);
    }
    m_terrain->setTerrainPoints(metres);
    const std::vector<Vec2>& outline = m_terrain->getOutline();
    const int n = static_cast<int>(outline.size());
    const float width = eng::Director::getInstance()->getVisibleSize().width;

    struct Camera
    {
        float carX;
        float scale;
    };
    // Forward in small and big steps, zooming out and in, back, and on again.
    const Camera cameras[] = {{284, 1.0f},  {300, 1.0f},  {900, 1.0f},  {905, 0.7f},  {2500, 0.5f}, {2600, 0.5f},
                              {2610, 1.0f}, {6000, 1.0f}, {4000, 1.0f}, {4100, 0.6f}, {9000, 0.8f}, {9001, 1.0f},
                              {19000, 1.0f}, {500, 1.0f}, {15000, 0.5f}};
    for (const Camera& c : cameras)
    {
        SCOPED_TRACE(testing::Message() << "car at " << c.carX << ", zoom " << c.scale);
        m_terrain->setCameraScale(c.scale);
        cameraAt(c.carX);
        const int left = m_terrain->getLeftIndex();
        const float x = m_game->getWorldLayer()->getPositionX();
        const float limit = (1.5f * width - x) / c.scale;
        int right = left;
        while (outline[size_t(right)].x < limit && right < n - 1)
        {
            ++right;
        }
        EXPECT_EQ(m_terrain->getRightIndex(), std::max(right, 2));
    }
}

TEST_F(TerrainStreamTest, EdgesAreSolidGroundInTheWorld)
{
    cameraAt(284.0f);
    for (b2Fixture* f = m_terrain->getBody()->GetFixtureList(); f; f = f->GetNext())
    {
        const auto* edge = static_cast<const b2EdgeShape*>(f->GetShape());
        EXPECT_FALSE(edge->m_oneSided);
        EXPECT_FLOAT_EQ(edge->m_radius, 0.01f);
        EXPECT_FLOAT_EQ(f->GetFriction(), 1.0f);
        EXPECT_FLOAT_EQ(f->GetRestitution(), 0.0f);
        EXPECT_FALSE(f->IsSensor());
        EXPECT_EQ(f->GetFilterData().categoryBits, 1);
        EXPECT_EQ(f->GetFilterData().maskBits, 0xFFFF);
        EXPECT_EQ(f->GetFilterData().groupIndex, -1);
    }
    EXPECT_EQ(m_terrain->getBody()->GetType(), b2_staticBody);
}

TEST_F(TerrainStreamTest, CoinsArePlacedAsTheCameraReachesThemAndSkippedFarBehindTheCar)
{
    installMakers();
    // Seven groups of seven, starting at points 70, 134, 198, 262... (see the coin index tests).
    ASSERT_EQ(m_terrain->getCoinIndex().size(), 49u);
    cameraAt(284.0f);
    EXPECT_TRUE(m_coins.empty()); // the right index, 43, is short of the first coin

    // Jumping 100 m on: the entries up to point 243 have their turn; those more than 2000
    // points behind the car (points before 157) are passed over for good.
    cameraAt(8284.0f);
    EXPECT_EQ(m_terrain->getHandledCoinCount(), 21u);
    ASSERT_EQ(m_coins.size(), 7u);
    for (size_t k = 0; k < m_coins.size(); ++k)
    {
        const PlacedObject* coin = m_coins[k];
        EXPECT_EQ(coin->m_value, 1);
        EXPECT_EQ(coin->getGame(), m_game.get());
        EXPECT_EQ(coin->getParent(), m_game->getWorldLayer());
        b2Body* body = coin->getBody();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(Box2dCompat::bodyNodeOf(body), coin);
        EXPECT_EQ(body->GetType(), b2_staticBody);
        // 1 m above the outline point, which is 5 m above the floor.
        EXPECT_FLOAT_EQ(body->GetPosition().x, 0.5f * static_cast<float>(198 + 3 * k));
        EXPECT_FLOAT_EQ(body->GetPosition().y, 6.0f);
        const b2Fixture* f = body->GetFixtureList();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetNext(), nullptr);
        EXPECT_EQ(f->GetType(), b2Shape::e_circle);
        EXPECT_FLOAT_EQ(f->GetShape()->m_radius, 1.0f);
        EXPECT_FLOAT_EQ(f->GetFriction(), 0.2f);
        EXPECT_EQ(f->GetFilterData().groupIndex, 0);
    }

    // Driving back creates nothing again; each entry has its one turn.
    cameraAt(284.0f);
    cameraAt(8284.0f);
    EXPECT_EQ(m_coins.size(), 7u);
}

TEST_F(TerrainStreamTest, ACoinBelowABridgeIsLaidOnItsDeck)
{
    // The ground is 5 m up; coins stand over x = 99, 100.5, 102, ... 108 m. A deck rising
    // from 8 to 9 m over 98..103 m carries the first three; a line below the ground (from
    // right to left) leaves the coin over 105 m on the ground.
    installMakers();
    m_terrain->setBridgeDecks({{Vec2(98.0f, 8.0f), Vec2(103.0f, 9.0f)}, {Vec2(106.0f, 2.0f), Vec2(104.0f, 2.0f)}});
    cameraAt(8284.0f);
    ASSERT_EQ(m_coins.size(), 7u);
    const float heights[] = {8.2f + 1.0f, 8.5f + 1.0f, 8.8f + 1.0f, 6.0f, 6.0f, 6.0f, 6.0f};
    for (size_t k = 0; k < m_coins.size(); ++k)
    {
        const b2Vec2 at = m_coins[k]->getBody()->GetPosition();
        EXPECT_FLOAT_EQ(at.x, 99.0f + 1.5f * static_cast<float>(k));
        EXPECT_NEAR(at.y, heights[k], 1e-4f) << "the coin over " << at.x << " m";
    }
}

TEST_F(TerrainStreamTest, StonesDropInAsTheCameraReachesThem)
{
    installMakers();
    m_terrain->setStonePositions({{30.0f, 7.0f}, {100.0f, 7.0f}, {200.0f, 7.0f}});
    cameraAt(284.0f);
    EXPECT_TRUE(m_stones.empty()); // right index 43 is at 21.5 m

    // At the right index 243 (121.5 m): the first is more than 2000 points behind the car
    // and skipped, the second is made, the third waits.
    cameraAt(8284.0f);
    EXPECT_EQ(m_terrain->getHandledStoneCount(), 2u);
    ASSERT_EQ(m_stones.size(), 1u);
    b2Body* body = m_stones[0]->getBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(body->GetPosition(), b2Vec2(100.0f, 7.0f));
    ASSERT_NE(body->GetFixtureList(), nullptr);
    EXPECT_FLOAT_EQ(body->GetFixtureList()->GetShape()->m_radius, 1.0f);
    EXPECT_EQ(m_stones[0]->getParent(), m_game->getWorldLayer());
}

TEST_F(TerrainStreamTest, WithoutMakersCoinsAndStonesWaitForThem)
{
    m_terrain->setStonePositions({{100.0f, 7.0f}});
    cameraAt(8284.0f);
    cameraAt(8284.0f);
    EXPECT_EQ(m_terrain->getHandledCoinCount(), 0u);
    EXPECT_EQ(m_terrain->getHandledStoneCount(), 0u);
    EXPECT_EQ(m_log.count("no coin maker"), 1u);
    EXPECT_EQ(m_log.count("no stone maker"), 1u);
    const size_t bodies = m_game->getWorld()->GetBodyCount();

    installMakers();
    cameraAt(8284.0f);
    EXPECT_EQ(m_coins.size(), 7u);
    EXPECT_EQ(m_stones.size(), 1u);
    EXPECT_EQ(m_game->getWorld()->GetBodyCount(), bodies + 8);
}

TEST_F(TerrainStreamTest, AMakerThatGivesNoObjectLeavesNoBody)
{
    m_terrain->setObjectMakers([](int) { return nullptr; }, [] { return nullptr; });
    m_terrain->setStonePositions({{100.0f, 7.0f}});
    const size_t bodies = m_game->getWorld()->GetBodyCount();
    cameraAt(8284.0f);
    EXPECT_EQ(m_game->getWorld()->GetBodyCount(), bodies);
    EXPECT_EQ(m_terrain->getHandledCoinCount(), 21u);
    EXPECT_TRUE(m_log.saw("no coin object"));
    EXPECT_TRUE(m_log.saw("no stone object"));
}

TEST_F(TerrainStreamTest, TheGroundDrawsItsFillAndSurfaceAndTheCeilingHasNoCoins)
{
    EXPECT_EQ(m_terrain->getBodyNodeType(), 1);
    EXPECT_EQ(m_terrain->getReportContacts(), 1);
    EXPECT_EQ(m_terrain->getPreferredParent(), 2);
    ASSERT_NE(m_terrain->getFill(), nullptr);
    ASSERT_NE(m_terrain->getSurface(), nullptr);
    EXPECT_EQ(m_terrain->getFill()->getParent(), m_terrain);
    EXPECT_EQ(m_terrain->getFill()->getZOrder(), Terrain::kFillZ);
    EXPECT_EQ(m_terrain->getSurface()->getZOrder(), Terrain::kSurfaceZ);
    EXPECT_EQ(m_terrain->getFill()->getVertexCount(), 2u * kPoints - 2u); // point n − 2 is filtered out
    // The fill runs below the outline (relative y −400).
    EXPECT_FLOAT_EQ(m_terrain->getFill()->getPositions()[1].y, -400.0f - TerrainPolygon::kDepth);

    Terrain* ceiling = makeTerrain(1);
    EXPECT_TRUE(ceiling->isSecondTerrain());
    EXPECT_TRUE(ceiling->getCoinIndex().empty());
    EXPECT_FLOAT_EQ(ceiling->getFill()->getPositions()[1].y, -400.0f + TerrainPolygon::kDepth);
}

TEST_F(TerrainStreamTest, AMapWithoutACoinRecordHasNoCoins)
{
    m_terrain->setMapName("elsewhere");
    m_terrain->setTerrainPoints({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    EXPECT_TRUE(m_terrain->getCoinIndex().empty());
    EXPECT_TRUE(m_log.saw("no coin record for map 'elsewhere'"));
}

TEST_F(TerrainStreamTest, BackwardOutlinePointsAreLoggedAndKept)
{
    m_terrain->setTerrainPoints({{0, 0}, {3, 1}, {2, 2}, {4, 2}, {5, 2}, {6, 2}});
    EXPECT_TRUE(m_log.saw("+++++terrainPoints[1] : (240.0, 80.0)"));
    EXPECT_EQ(m_terrain->getOutline().size(), 5u);
}

TEST_F(TerrainStreamTest, ANewOutlineReplacesTheEdgesOfTheOldOne)
{
    cameraAt(284.0f);
    m_terrain->setTerrainPoints({{0, -5}, {10, -5}, {20, -5}, {30, -5}, {40, -5}});
    // Points 0, 1, 2 and 4 are kept: three edges, the old ones gone from the world.
    const std::vector<std::pair<float, float>> want{{0.0f, 10.0f}, {10.0f, 20.0f}, {20.0f, 40.0f}};
    EXPECT_EQ(edges(), want);
    EXPECT_EQ(m_terrain->getEdges().size(), 3u);
}

TEST_F(TerrainStreamTest, AfterItsBodyIsDestroyedTheTerrainBuildsNothing)
{
    cameraAt(284.0f);
    m_game->removeB2Body(m_terrain->getBody());
    m_game->removeB2Bodies();
    EXPECT_EQ(m_terrain->getBody(), nullptr);
    const size_t bodies = m_game->getWorld()->GetBodyCount();
    installMakers();
    cameraAt(8284.0f);
    // A new outline would touch freed fixtures if the terrain remembered them.
    m_terrain->setTerrainPoints({{0, -5}, {10, -5}, {20, -5}});
    EXPECT_EQ(m_game->getWorld()->GetBodyCount(), bodies);
    EXPECT_TRUE(m_terrain->getEdges().empty());
}

} // namespace

TEST_F(TerrainStreamTest, ALevelNamesItsGroundsPictureFolderByAPlainNameOnly)
{
    // The race hands every terrain the map's theme after the level's parameters: a ground the
    // level gave its own folder (rock under a snow sky) keeps it; a name that would lead the
    // picture path elsewhere is refused and the map's theme stays.
    const struct
    {
        const char* value;
        const char* folder;
        bool logged;
    } cases[] = {
        {"cave", "cave", false},
        {"", "snow", false},
        {"../save", "snow", true},
        {"cave/../../x", "snow", true},
        {"Cave", "snow", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        m_log.clear();
        b2BodyDef def;
        b2Body* body = m_game->getWorld()->CreateBody(&def);
        auto* terrain = makeBodyNode<Terrain>(1);
        terrain->setParameters({{"value", c.value}});
        terrain->setTheme("snow");
        EXPECT_EQ(terrain->getTheme(), c.folder);
        ASSERT_TRUE(terrain->initWithBody(body, m_game.get()));
        m_game->addBodyNode(terrain, 0);
        terrain->setTerrainPoints({{0.0f, 2.0f}, {10.0f, 2.0f}, {20.0f, 2.0f}});
        ASSERT_NE(terrain->getFill(), nullptr);
        EXPECT_EQ(terrain->getFill()->getTheme(), c.folder);
        EXPECT_EQ(m_log.saw("no plain name"), c.logged);
    }
}

/// Whole races under the unattended driver on shipped maps with stones, planks and bridges,
/// and a cave roof.
class TerrainRaceTest : public testsupport::RaceFixture<::testing::TestWithParam<const char*>>
{
protected:
    void TearDown() override
    {
        RaceOutcome::setResultObserver(nullptr);
        RaceFixture::TearDown();
    }
};

TEST_P(TerrainRaceTest, NothingPhysicalEverFallsThroughTheGround)
{
    const std::string mapKey = GetParam();
    RaceGameNode* race = testsupport::startRace(m_host, mapKey, {m_carId, m_carId, m_carId});
    ASSERT_NE(race, nullptr);
    race->setAutoDriver(std::make_unique<AutoDriver>());
    const Terrain* ground = race->getTerrain();
    ASSERT_TRUE(ground && ground->getBody());
    std::vector<b2Vec2> outline;
    for (const Vec2& p : ground->getOutline())
    {
        outline.push_back(ground->getBody()->GetWorldPoint(Box2dCompat::toMeters(p)));
    }
    // The lowest stretch of ground at x (metres), none beyond the outline's ends.
    const auto groundAt = [&outline](float x) {
        std::optional<float> lowest;
        for (size_t i = 0; i + 1 < outline.size(); ++i)
        {
            const b2Vec2& a = outline[i];
            const b2Vec2& b = outline[i + 1];
            if (x < std::min(a.x, b.x) || x > std::max(a.x, b.x))
                continue;
            const float y = a.x == b.x ? std::min(a.y, b.y) : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
            lowest = lowest ? std::min(*lowest, y) : y;
        }
        return lowest;
    };

    ASSERT_FALSE(ground->getEdges().empty());
    const b2Filter edge = ground->getEdges().front()->GetFilterData();
    const auto standsOnGround = [&edge](const b2Body* body) {
        for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        {
            const b2Filter& own = f->GetFilterData();
            const bool grouped = own.groupIndex != 0 && own.groupIndex == edge.groupIndex;
            if (!f->IsSensor() && (grouped ? own.groupIndex > 0
                                           : (own.maskBits & edge.categoryBits) && (own.categoryBits & edge.maskBits)))
                return true;
        }
        return false;
    };

    bool over = false;
    RaceOutcome::setResultObserver([&over](const RaceResultRecord&) { over = true; });
    size_t checked = 0;
    std::string fell;
    for (int frame = 0; frame < 60 * 400 && !over && fell.empty(); ++frame)
    {
        m_host.runFrames(1);
        if (frame % 10 != 0)
            continue;
        for (const b2Body* body = race->getWorld()->GetBodyList(); body; body = body->GetNext())
        {
            // Pieces made to fall away through the ground (a cracked tree's) do not count.
            if (body->GetType() != b2_dynamicBody || !standsOnGround(body))
                continue;
            ++checked;
            const b2Vec2 at = body->GetPosition();
            const std::optional<float> y = groundAt(at.x);
            if (y && at.y < *y - 0.5f)
                fell = testing::PrintToString(at.x) + ", " + testing::PrintToString(at.y) + " under ground at " +
                       testing::PrintToString(*y) + ", race time " + testing::PrintToString(race->getRaceTime());
        }
    }
    EXPECT_TRUE(fell.empty()) << "a body at " << fell;
    EXPECT_TRUE(over) << "the race ends";
    EXPECT_GT(checked, 1000u);
}

INSTANTIATE_TEST_SUITE_P(ShippedMaps, TerrainRaceTest, ::testing::Values("challenge3", "challenge7", "pvpMap3"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });
