// The stone-shape list: a property list into the shape cache, then every shape it took
// attached to a body of a fresh world and stepped once, as the race does with its stones.

#include "FuzzSupport.h"

#include "level/StoneShapeCache.h"
#include "world/GameNode.h"

#include <box2d/box2d.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLog();
    StoneShapeCache* cache = StoneShapeCache::getInstance();
    cache->clear();
    if (!cache->addShapesFromText(std::string(reinterpret_cast<const char*>(data), size), "stones.plist"))
        return 0;

    b2World world(b2Vec2(0.0f, -10.0f));
    for (const std::string& name : cache->getBodyNames())
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        b2Body* body = world.CreateBody(&def);
        cache->addFixturesToBody(body, name);
        cache->anchorPointForShape(name);
    }
    world.Step(GameNode::kPhysicsStep, GameNode::kVelocityIterations, GameNode::kPositionIterations);
    cache->clear();
    return 0;
}
