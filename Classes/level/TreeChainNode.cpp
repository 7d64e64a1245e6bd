#include "level/TreeChainNode.h"

#include "base/Log.h"
#include "level/CaveTheme.h"
#include "level/ObstacleRace.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <algorithm>

namespace
{

/// The first straight edge of `body` as world points; false when it has none.
bool firstEdge(const b2Body* body, b2Vec2& first, b2Vec2& second)
{
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        if (fixture->GetType() != b2Shape::e_edge)
            continue;
        const auto* edge = static_cast<const b2EdgeShape*>(fixture->GetShape());
        first = body->GetWorldPoint(edge->m_vertex1);
        second = body->GetWorldPoint(edge->m_vertex2);
        return true;
    }
    return false;
}

bool finite(const b2Vec2& v) { return b2IsValid(v.x) && b2IsValid(v.y); }

} // namespace

TreeChainNode::~TreeChainNode()
{
    // The scene unbinds every body before its world goes: a body still here means a live world.
    if (m_body)
    {
        b2World* world = m_body->GetWorld();
        destroyChain(world);
        Box2dCompat::setBodyNode(m_body, nullptr);
        world->DestroyBody(m_body);
        m_body = nullptr;
    }
    m_segments.clear();
    m_sprites.clear();
}

void TreeChainNode::setParameters(const BodyNodeParameters& parameters)
{
    const auto it = parameters.find("value");
    if (it != parameters.end() && !it->second.empty())
        m_paramName = it->second;
}

bool TreeChainNode::initChain(b2Body* body, GameNode* game, const char* what, bool higherFirst, b2Vec2& first,
                              b2Vec2& second)
{
    m_pRace = ObstacleRace::of(game);
    if (!body || !m_pRace)
    {
        eng::log("%s: no %s to stand in", what, body ? "race scene taking trees" : "body");
        return false;
    }
    b2Vec2 a;
    b2Vec2 b;
    if (!firstEdge(body, a, b) || !finite(a) || !finite(b))
    {
        eng::log("%s: the level shape at (%.2f, %.2f) is no straight line; left out", what,
                 static_cast<double>(body->GetPosition().x), static_cast<double>(body->GetPosition().y));
        return false;
    }
    if ((b - a).Length() < kMinLength)
    {
        eng::log("%s: a line of height 0 at (%.2f, %.2f); left out", what, static_cast<double>(a.x),
                 static_cast<double>(a.y));
        return false;
    }
    if (!BodyNode::initWithBody(body, game))
        return false;
    // The segments' pictures follow their own bodies (update); the object has none.
    m_properties = 0;
    setPreferredParent(2);
    setReportContacts(kReportPostSolve);
    const bool aHigher = a.y >= b.y;
    first = aHigher == higherFirst ? a : b;
    second = aHigher == higherFirst ? b : a;
    m_activePosition = Box2dCompat::toPoints(first);
    m_theme = CaveTheme::obstacleFolder(game, m_pRace->getThemeFolder());
    destroyAllFixturesFromBody(body);
    return true;
}

b2Body* TreeChainNode::createRoot(const b2Vec2& position, float density)
{
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = position;
    m_root = m_game->getWorld()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.025f, 0.025f);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.friction = 0.2f;
    fixture.density = density;
    fixture.filter.categoryBits = 1;
    fixture.filter.maskBits = 0xFFFF;
    fixture.filter.groupIndex = -1;
    m_root->CreateFixture(&fixture);
    return m_root;
}

b2Body* TreeChainNode::createSegment(const b2Vec2& position, const b2Shape& shape, float density, uint16 mask)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = position;
    def.allowSleep = true;
    def.awake = true;
    def.enabled = true;
    def.gravityScale = 1.0f;
    Box2dCompat::setBodyNode(def, this);
    b2Body* body = m_game->getWorld()->CreateBody(&def);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.friction = 1.0f;
    fixture.restitution = 0.0f;
    fixture.density = density;
    fixture.filter.categoryBits = 1;
    fixture.filter.maskBits = mask;
    fixture.filter.groupIndex = -1;
    body->CreateFixture(&fixture);
    return body;
}

void TreeChainNode::addSegment(b2Body* body, b2Joint* joint, int level, float breakForce)
{
    TreeNodeInfo info;
    info.body = body;
    info.joint = joint;
    info.breakForce = breakForce;
    info.level = level;
    m_segments.push_back(info);
}

void TreeChainNode::addSprite(b2Body* body, const char* name, int level)
{
    TreeSpriteInfo info;
    info.body = body;
    info.sprite = eng::Sprite::create(m_theme + name);
    if (info.sprite)
    {
        info.sprite->setVisible(true);
        info.sprite->setPosition(Box2dCompat::toPoints(body->GetPosition()));
        info.sprite->setRotation(Box2dCompat::spriteRotation(body->GetAngle()));
        m_game->addBodyNode(info.sprite.get(), level + kSpriteZ);
    }
    else
    {
        eng::log("TreeChainNode: no picture '%s%s'", m_theme.c_str(), name);
    }
    m_sprites.push_back(std::move(info));
}

float TreeChainNode::breakForceForLevel(int level, float root, float first, float second, float upper)
{
    switch (level)
    {
    case 0:
        return root;
    case 1:
        return first;
    case 2:
        return second;
    default:
        return upper;
    }
}

void TreeChainNode::touchedByHero()
{
    if (!m_body)
        return;
    for (TreeNodeInfo& segment : m_segments)
    {
        // An impulse over the last step: the reaction at an inverse step of 1.
        if (!segment.broken && segment.joint && segment.joint->GetReactionForce(1.0f).Length() > segment.breakForce)
            segment.marked = true;
    }
    for (size_t i = 0; i < m_segments.size(); ++i)
    {
        TreeNodeInfo& segment = m_segments[i];
        if (!segment.marked)
            continue;
        segment.marked = false;
        if (segment.joint)
        {
            m_game->getWorld()->DestroyJoint(segment.joint);
            segment.joint = nullptr;
        }
        m_pRace->setTreeCrackFlag();
        releaseFromLevel(segment.level);
    }
}

void TreeChainNode::update(float dt)
{
    (void)dt;
    std::erase_if(m_sprites, [](const TreeSpriteInfo& info) {
        if (!info.remove)
            return false;
        if (info.sprite)
            info.sprite->removeFromParent();
        return true;
    });
    for (const TreeSpriteInfo& info : m_sprites)
    {
        if (!info.sprite)
            continue;
        info.sprite->setPosition(Box2dCompat::toPoints(info.body->GetPosition()));
        info.sprite->setRotation(Box2dCompat::spriteRotation(info.body->GetAngle()));
    }
}

void TreeChainNode::startDisappear(bool removed)
{
    if (!removed)
    {
        setVisible(false);
        for (const TreeSpriteInfo& info : m_sprites)
            if (info.sprite)
                info.sprite->setVisible(false);
        return;
    }
    // The level body is gone and the world stands: the rest of the chain goes now.
    if (m_game && m_game->getWorld())
        destroyChain(m_game->getWorld());
    removeFromParentAndCleanup(true);
}

void TreeChainNode::removeBodyNode()
{
    if (m_body)
        m_game->removeB2Body(m_body);
}

void TreeChainNode::destroyChain(b2World* world)
{
    for (const TreeSpriteInfo& info : m_sprites)
        if (info.sprite)
            info.sprite->removeFromParent();
    m_sprites.clear();
    for (const TreeNodeInfo& segment : m_segments)
    {
        Box2dCompat::setBodyNode(segment.body, nullptr);
        world->DestroyBody(segment.body);
    }
    m_segments.clear();
    if (m_root)
        world->DestroyBody(m_root);
    m_root = nullptr;
}

const TreeNodeInfo* TreeChainNode::findSegment(const b2Body* body) const
{
    const auto it = std::find_if(m_segments.begin(), m_segments.end(),
                                 [body](const TreeNodeInfo& segment) { return segment.body == body; });
    return it == m_segments.end() ? nullptr : &*it;
}

TreeNodeInfo* TreeChainNode::segmentOf(const b2Body* body) { return const_cast<TreeNodeInfo*>(findSegment(body)); }

TreeSpriteInfo* TreeChainNode::spriteOf(const b2Body* body)
{
    const auto it =
        std::find_if(m_sprites.begin(), m_sprites.end(), [body](const TreeSpriteInfo& info) { return info.body == body; });
    return it == m_sprites.end() ? nullptr : &*it;
}

void TreeChainNode::modifyFilterGroup(b2Body* body, int16 group, uint16 category, uint16 mask)
{
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        b2Filter filter;
        filter.groupIndex = group;
        filter.categoryBits = category;
        filter.maskBits = mask;
        fixture->SetFilterData(filter);
    }
}
