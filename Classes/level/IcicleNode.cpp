/*
 * Builds a chain of equal boxes hanging from a root body, joined by hinges that cannot turn, and
 * lets its lower part fall when a hinge gives way. initWithBody() takes the line's two ends from
 * initChain(), mends the parameter set, then adds segments from the top down, each with its hinge,
 * level and breaking threshold. The levels count from 0 at the root's hinge, and
 * releaseFromLevel() later uses them to tell which segments hang below a break.
 */
#include "level/IcicleNode.h"

#include "base/Log.h"
#include "level/ObstacleRace.h"
#include "world/GameNode.h"

#include <algorithm>

namespace
{

constexpr float kHalfWidth = 0.075f;
constexpr float kHalfHeight = 0.375f;
constexpr float kDensity = 2.2f;
/// The root above the line's higher end, the first segment's centre below it, and the
/// next segment's centre below it.
constexpr float kRootRise = 0.2f;
constexpr float kFirstDrop = 0.175f;
constexpr float kNextDrop = 0.925f;
/// Each hinge holds its angle with a motor of this torque.
constexpr float kHoldTorque = 20.0f;

// Equal limits of 0 pin the angle the two bodies have now, so both must stand in their final place
// before this is called.
b2RevoluteJoint* lockedHinge(b2World* world, b2Body* a, b2Body* b, const b2Vec2& anchor)
{
    b2RevoluteJointDef def;
    def.Initialize(a, b, anchor);
    def.enableLimit = true;
    def.lowerAngle = 0.0f;
    def.upperAngle = 0.0f;
    def.enableMotor = true;
    def.motorSpeed = 0.0f;
    def.maxMotorTorque = kHoldTorque;
    def.collideConnected = false;
    return static_cast<b2RevoluteJoint*>(world->CreateJoint(&def));
}

// The test is written as value >= 0 so that a NaN fails it too and becomes 0.
float notNegative(float value, const std::string& set, const char* field)
{
    if (value >= 0.0f)
        return value;
    eng::log("IcicleNode: %s %s = %g cannot be simulated; 0 used", set.c_str(), field, static_cast<double>(value));
    return 0.0f;
}

} // namespace

IcicleNode::~IcicleNode() = default;

IcicleParam IcicleNode::mendParam(IcicleParam param)
{
    param.breakForceRoot = notNegative(param.breakForceRoot, param.name, "breakForceRoot");
    param.breakForce1 = notNegative(param.breakForce1, param.name, "breakForce1");
    param.breakForce2 = notNegative(param.breakForce2, param.name, "breakForce2");
    param.breakForceUpper = notNegative(param.breakForceUpper, param.name, "breakForceUpper");
    return param;
}

int IcicleNode::lowerSegmentCount(float length)
{
    const float segment = 2.0f * kHalfHeight;
    // Rounds to the nearest whole segment after taking one off for the first: 2 m gives (2 - 0.75)
    // / 0.75 + 0.5 = 2.17, so 2. A line shorter than one segment gives 0.
    return std::clamp(static_cast<int>((length - segment) / segment + 0.5f), 0, kMaxSegments - 1);
}

const char* IcicleNode::pictureFor(int level, int count)
{
    // The tip is tested first, so a rock of a single segment gets the tip picture and not the top
    // one.
    if (level == count - 1)
        return "/rock1_4.png";
    if (level == 0)
        return "/rock1_1.png";
    if (level == 1)
        return "/rock1_2.png";
    return "/rock1_3.png";
}

bool IcicleNode::initWithBody(b2Body* body, GameNode* game)
{
    b2Vec2 a;
    b2Vec2 b;
    if (!initChain(body, game, "IcicleNode", true, a, b))
        return false;
    setTouchable(true);
    m_param = mendParam(GameNodeParamLoader::getInstance()->getIcicleParam(m_paramName));
    const float length = (a - b).Length();
    const int n = lowerSegmentCount(length);
    b2World* world = game->getWorld();
    auto threshold = [this](int level) {
        return breakForceForLevel(level, m_param.breakForceRoot, m_param.breakForce1, m_param.breakForce2,
                                  m_param.breakForceUpper);
    };

    createRoot(b2Vec2(a.x, a.y + kRootRise), 1.0f);
    b2PolygonShape box;
    box.SetAsBox(kHalfWidth, kHalfHeight);
    b2Body* first = createSegment(b2Vec2(a.x, a.y - kFirstDrop), box, kDensity, 0xFFFF);
    addSegment(first, lockedHinge(world, m_root, first, a), 0, threshold(0));
    b2Body* previous = first;
    for (int i = 0; i < n; ++i)
    {
        // u runs from 1 down to 1/n, so the centres start under the first segment and stop short
        // of b. With a = (0, 5), b = (0, 3) and n = 2 they lie at y 4.075 and 3.5375. With n = 0
        // the loop, and its division, never runs.
        const float u = 1.0f - static_cast<float>(i) / static_cast<float>(n);
        const b2Vec2 centre(a.x * u + b.x * (1.0f - u), (a.y - kNextDrop) * u + b.y * (1.0f - u));
        b2Body* segment = createSegment(centre, box, kDensity, 0xFFFF);
        addSegment(segment, lockedHinge(world, previous, segment, centre), i + 1, threshold(i + 1));
        previous = segment;
    }
    const int count = n + 1;
    for (const TreeNodeInfo& segment : m_segments)
        addSprite(segment.body, pictureFor(segment.level, count), segment.level);

    m_pRace->addWatchNode(this, m_activePosition);
    scheduleUpdateWithPriority(10);
    return true;
}

void IcicleNode::releaseFromLevel(int level)
{
    for (TreeNodeInfo& segment : m_segments)
    {
        // Segments released by an earlier break higher or lower in the chain are left as they are.
        if (segment.level < level || segment.released)
            continue;
        modifyFilterGroup(segment.body, -1, 0, 0);
        segment.released = true;
        segment.broken = true;
    }
}
