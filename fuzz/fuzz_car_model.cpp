// The car model reader: b2dJson text into a fresh world, then one step of that world. The
// reader checks every value before the physics library sees it, so nothing it lets through
// may trip the library; a failed read must leave the world empty.

#include "FuzzSupport.h"

#include "vehicle/B2dJsonReader.h"
#include "world/GameNode.h"

#include <box2d/box2d.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    b2World world(b2Vec2(0.0f, -10.0f));
    B2dJsonReader reader;
    std::string error;
    if (!reader.readIntoWorldFromString(text, &world, error))
    {
        if (world.GetBodyCount() != 0 || world.GetJointCount() != 0)
        {
            std::fprintf(stderr, "a failed car model read left %d bodies and %d joints\n",
                         world.GetBodyCount(), world.GetJointCount());
            std::abort();
        }
        return 0;
    }
    world.Step(GameNode::kPhysicsStep, GameNode::kVelocityIterations, GameNode::kPositionIterations);
    return 0;
}
