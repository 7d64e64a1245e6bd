// The terrain configuration file into the loader, then every terrain record it holds (a few
// at most) mended and generated into a short endless map, whose outline and ceiling go into
// a fresh world as the race's edges and are stepped once. Generation must end, every point
// must be finite and the object indexes must point into the outline. The map is a few dozen
// segments, not a whole one: every segment kind, pit and index rule shows within them, and
// a whole map's tens of thousands of edges would leave the fuzzer a handful of inputs a second.

#include "FuzzSupport.h"

#include "level/AutoTerrainConfigLoader.h"
#include "level/AutoTerrainGenerator.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

/// Segments of the map generated per record; the far ends of the ramps are reached with the
/// input's short ramp distances.
constexpr int kSegments = 60;

template <class Point> void addEdges(b2Body* body, const std::vector<Point>& points)
{
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const eng::Vec2 a(points[i].x, points[i].y);
        const eng::Vec2 b(points[i + 1].x, points[i + 1].y);
        if (!std::isfinite(a.x) || !std::isfinite(a.y))
            std::abort();
        const b2Vec2 v1 = Box2dCompat::toMeters(a);
        const b2Vec2 v2 = Box2dCompat::toMeters(b);
        if ((v2 - v1).LengthSquared() < 1e-6f)
            continue;
        b2EdgeShape edge;
        Box2dCompat::setEdge(edge, v1, v2);
        body->CreateFixture(&edge, 0.0f);
    }
}

void checkIndex(int index, size_t size)
{
    if (index < 0 || static_cast<size_t>(index) >= size)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLog();
    srand48(1);
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = static_cast<char>(data[i]);
        if (c == '\n')
        {
            lines.push_back(line);
            line.clear();
        }
        else
        {
            line.push_back(c);
        }
    }
    lines.push_back(line);
    AutoTerrainConfigLoader* loader = AutoTerrainConfigLoader::getInstance();
    if (!loader->initFromLines(lines, "terrain.csv"))
        return 0;

    int records = 0;
    for (const auto& name : loader->terrainConfigs().names())
    {
        if (++records > 2)
            break;
        AutoTerrainRecords config = AutoTerrainRecords::lookUp(name);
        config.mend();
        AutoTerrainGenerator generator;
        generator.generate(config, eng::Vec2(-800.0f, 320.0f), eng::Vec2(1600.0f, 320.0f), kSegments);
        const size_t n = generator.getOutline().size();
        for (int i : generator.getTreeIndex())
            checkIndex(i, n);
        for (int i : generator.getGasIndex())
            checkIndex(i, n);
        for (const CoinIndexInfo& coin : generator.getCoinIndex())
            checkIndex(coin.pointIndex, n);
        for (const StoneIndexInfo& stone : generator.getStoneIndex())
            checkIndex(stone.pointIndex, n);
        for (const auto& [start, end] : generator.getBridgeEnds())
        {
            checkIndex(start, n);
            checkIndex(end, n);
        }
        const std::vector<eng::Vec2> checkPoints = generator.buildCheckPoints(6.0f);
        for (const eng::Vec2& c : checkPoints)
        {
            if (!std::isfinite(c.x) || !std::isfinite(c.y))
                std::abort();
        }

        b2World world(b2Vec2(0.0f, -10.0f));
        b2BodyDef def;
        b2Body* ground = world.CreateBody(&def);
        addEdges(ground, generator.getOutline());
        addEdges(ground, generator.getCeiling());
        world.Step(GameNode::kPhysicsStep, GameNode::kVelocityIterations, GameNode::kPositionIterations);
    }
    return 0;
}
