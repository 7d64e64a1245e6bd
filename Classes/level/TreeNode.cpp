#include "level/TreeNode.h"

#include "base/Log.h"
#include "level/ObstacleRace.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <algorithm>
#include <cmath>

namespace
{

/// Half-extents of the base box, metres, and the offsets of root and base below and above
/// the line's lower end.
constexpr float kBaseHalfWidth = 0.125f;
constexpr float kBaseHalfHeight = 0.375f;
constexpr float kRootDrop = 0.3f;
constexpr float kBaseRise = 0.075f;
/// The first upper segment's centre above the lower end; each segment is 1 m tall.
constexpr float kUpperRise = 0.85f;
constexpr float kUpperHalfHeight = 0.5f;
constexpr float kUpperDensity = 0.2f;

/// What a parameter set mends to when its value cannot be simulated.
constexpr float kFallbackBaseDensity = 2.0f;

b2WeldJoint* weld(b2World* world, b2Body* a, b2Body* b, const b2Vec2& anchor, const TreeParam& param)
{
    b2WeldJointDef def;
    def.Initialize(a, b, anchor);
    Box2dCompat::setWeldSpring(def, param.weldFrequencyHz, param.weldDampingRatio);
    return static_cast<b2WeldJoint*>(world->CreateJoint(&def));
}

/// `value` when it is a number of at least `least`, else `fallback`, logged as `field`.
float atLeast(float value, float least, float fallback, const std::string& set, const char* field)
{
    if (value >= least)
        return value;
    eng::log("TreeNode: %s %s = %g cannot be simulated; %g used", set.c_str(), field, static_cast<double>(value),
             static_cast<double>(fallback));
    return fallback;
}

} // namespace

TreeNode::~TreeNode() { eng::log("TreeNode::~TreeNode() -- info"); }

TreeParam TreeNode::mendParam(TreeParam param)
{
    const std::string& set = param.name;
    param.breakForceRoot = atLeast(param.breakForceRoot, 0.0f, 0.0f, set, "breakForceRoot");
    param.breakForce1 = atLeast(param.breakForce1, 0.0f, 0.0f, set, "breakForce1");
    param.breakForce2 = atLeast(param.breakForce2, 0.0f, 0.0f, set, "breakForce2");
    param.breakForceUpper = atLeast(param.breakForceUpper, 0.0f, 0.0f, set, "breakForceUpper");
    param.weldDampingRatio = atLeast(param.weldDampingRatio, 0.0f, 0.0f, set, "weldDampingRatio");
    param.weldFrequencyHz = atLeast(param.weldFrequencyHz, 0.0f, 0.0f, set, "weldFrequencyHz");
    if (!(param.baseDensity > 0.0f))
        param.baseDensity = atLeast(-1.0f, 0.0f, kFallbackBaseDensity, set, "baseDensity");
    return param;
}

int TreeNode::upperSegmentCount(float length)
{
    const int count = static_cast<int>(2.0f * (length - 2.0f * kBaseHalfHeight) + 0.5f);
    return std::clamp(count, 0, kMaxSegments - 1);
}

const char* TreeNode::pictureFor(int level, int count)
{
    if (level == 0)
        return "/tree_root.png";
    if (level == 1 && count > 2)
        return "/tree_bottom.png";
    if (level > 1 && level < count - 1)
        return "/tree_middle.png";
    return "/tree_top.png";
}

bool TreeNode::initWithBody(b2Body* body, GameNode* game)
{
    b2Vec2 a;
    b2Vec2 b;
    if (!initChain(body, game, "TreeNode", false, a, b))
        return false;
    setTouchable(false);
    m_param = mendParam(GameNodeParamLoader::getInstance()->getTreeParam(m_paramName));
    const float length = (b - a).Length();
    const int wanted = static_cast<int>(2.0f * (length - 2.0f * kBaseHalfHeight) + 0.5f);
    const int n = upperSegmentCount(length);
    if (wanted > n)
        eng::log("TreeNode: a tree of %.1f m would have %d segments; %d built", static_cast<double>(length), wanted + 1,
                 n + 1);
    b2World* world = game->getWorld();

    createRoot(b2Vec2(a.x, a.y - kRootDrop), 0.0f);
    b2PolygonShape box;
    box.SetAsBox(kBaseHalfWidth, kBaseHalfHeight);
    b2Body* base = createSegment(b2Vec2(a.x, a.y + kBaseRise), box, m_param.baseDensity, 0xFFFF);
    auto threshold = [this](int level) {
        return breakForceForLevel(level, m_param.breakForceRoot, m_param.breakForce1, m_param.breakForce2,
                                  m_param.breakForceUpper);
    };
    addSegment(base, weld(world, m_root, base, a, m_param), 0, threshold(0));

    const b2Vec2 corners[4] = {{-0.125f, 0.5f}, {-0.25f, -0.5f}, {0.25f, -0.5f}, {0.125f, 0.5f}};
    b2PolygonShape taper;
    taper.Set(corners, 4);
    b2Body* previous = base;
    for (int i = 0; i < n; ++i)
    {
        const float u = 1.0f - static_cast<float>(i) / static_cast<float>(n);
        const b2Vec2 centre(a.x * u + b.x * (1.0f - u), (a.y + kUpperRise) * u + b.y * (1.0f - u));
        b2Body* segment = createSegment(centre, taper, kUpperDensity, 1);
        b2Joint* joint = weld(world, previous, segment, b2Vec2(centre.x, centre.y - kUpperHalfHeight), m_param);
        addSegment(segment, joint, i + 1, threshold(i + 1));
        previous = segment;
    }
    const int count = n + 1;
    for (const TreeNodeInfo& segment : m_segments)
        addSprite(segment.body, pictureFor(segment.level, count), segment.level);

    setActive(false);
    m_pRace->addWatchNode(this, m_activePosition);
    scheduleUpdateWithPriority(10);
    return true;
}

void TreeNode::setActive(bool active)
{
    m_bActive = active;
    for (const TreeNodeInfo& segment : m_segments)
        Box2dCompat::setBodyActive(segment.body, active);
}

void TreeNode::releaseFromLevel(int level)
{
    for (TreeNodeInfo& segment : m_segments)
    {
        if (segment.level < level || segment.released)
            continue;
        m_pRace->getReleasedTreeBodies().add(this, segment.body);
        modifyFilterGroup(segment.body, kReleasedGroup, kReleasedCategory, kReleasedMask);
        segment.released = true;
        segment.broken = true;
    }
}

void TreeNode::setTreeBodyLife(b2Body* body, float opacity, bool remove)
{
    TreeSpriteInfo* info = spriteOf(body);
    if (!info)
    {
        eng::log("TreeNode::setTreeBodyLife -- it == m_treeSpriteMap.end() -- error");
        return;
    }
    if (info->sprite)
        info->sprite->setOpacity(static_cast<uint8_t>(std::clamp(opacity, 0.0f, 255.0f)));
    info->remove = remove;
}

void TreeNode::removeLeafNode(b2Body* body)
{
    std::erase_if(m_segments, [body](const TreeNodeInfo& segment) { return segment.body == body; });
    std::erase_if(m_sprites, [body](const TreeSpriteInfo& info) {
        if (info.body != body)
            return false;
        if (info.sprite)
        {
            info.sprite->setVisible(false);
            info.sprite->removeFromParent();
        }
        return true;
    });
}
