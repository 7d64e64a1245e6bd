// The level reader alone: a level file's bytes into a fresh physics world, then one step of
// that world. The reader promises the physics never gets a number it cannot take, so every
// body and outline point must come out finite and the step must not trip the library.

#include "FuzzSupport.h"

#include "level/SVGParser.h"
#include "world/GameNode.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

class Receiver : public SVGParserDelegate
{
public:
    void physicsCallback(const BodyAttr& attr) override
    {
        GameNode::LevelObjectData data;
        GameNode::parseLevelObjectData(attr.gameData, data);
    }
};

void requireFinite(const eng::Vec2& point, const char* what)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
    {
        std::fprintf(stderr, "the level reader gave a %s that is not finite\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLog();
    const std::vector<uint8_t> bytes(data, data + size);
    b2World world(b2Vec2(0.0f, -10.0f));
    Receiver receiver;
    SVGParser parser;
    parser.initWithSVGData(bytes, &world, SVGParserSettings(), &receiver);

    for (const b2Body* body = world.GetBodyList(); body; body = body->GetNext())
        requireFinite(eng::Vec2(body->GetPosition().x, body->GetPosition().y), "body position");
    for (const auto* points :
         {&parser.getTerrainPoints(), &parser.getTerrain2Points(), &parser.getStonePositions()})
        for (const eng::Vec2& point : *points)
            requireFinite(point, "outline or stone point");

    world.Step(GameNode::kPhysicsStep, GameNode::kVelocityIterations, GameNode::kPositionIterations);
    return 0;
}
