/*
 * Turns a line of edge fixtures on a level body into a hanging bridge: dynamic planks chained by
 * revolute joints between two static anchors, with a slack rope from each anchor to each plank to
 * limit the sag. The build happens in initWithBody, which reads the line before clearing its
 * fixtures and leaves the planks switched off. Each frame the sprites follow the planks that
 * moved. Tear-down depends on m_worldGone: while the world stands, the bodies are destroyed with
 * their sprites; once it is going, only the sprites are removed and no body pointer may be
 * followed.
 */
#include "level/BridgeNode.h"

#include "base/Log.h"
#include "level/ObstacleKit.h"
#include "node/Sprite.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>

namespace
{

/// The plank set the shipped file calls "default"; it stands in for unusable numbers.
constexpr float kFallbackPlankDensity = 6.0f;
constexpr float kFallbackPlankFriction = 0.8f;
constexpr float kFallbackPlankRestitution = 0.0f;

/// The two end points of an edge fixture in world metres; false for another shape.
bool edgeEnds(const b2Fixture* fixture, b2Vec2& from, b2Vec2& to)
{
    if (fixture->GetType() != b2Shape::e_edge)
        return false;
    const auto* edge = static_cast<const b2EdgeShape*>(fixture->GetShape());
    from = fixture->GetBody()->GetWorldPoint(edge->m_vertex1);
    to = fixture->GetBody()->GetWorldPoint(edge->m_vertex2);
    return true;
}

void joinAt(b2World* world, b2Body* a, b2Body* b, const b2Vec2& at)
{
    b2RevoluteJointDef def;
    // Initialize derives the local anchors and the reference angle from the bodies' present poses,
    // so both must already stand in their final places.
    def.Initialize(a, b, at);
    def.collideConnected = false;
    def.enableLimit = false;
    def.enableMotor = false;
    world->CreateJoint(&def);
}

} // namespace

// Rounds up, but forgives a small excess: 3.005 plank lengths give 3.996 and so 3 planks, while
// 3.01 give 4.001 and so 4.
int BridgeNode::plankCountFor(float length) { return static_cast<int>(length / kPlankLength + 0.991f); }

BridgeNode::~BridgeNode()
{
    if (m_worldGone)
    {
        eng::log(" BridgeNode::removeSpriteImage() -- pWorld == NULL -- info");
        // The keys of this map may point to bodies that no longer exist; they are not followed
        // here, only the sprites are used.
        for (auto& [body, sprite] : m_sprites)
            ObstacleKit::removeSprite(sprite.get());
        for (const eng::RefPtr<eng::Sprite>& post : m_posts)
            ObstacleKit::removeSprite(post.get());
    }
    else
    {
        destroyParts();
        if (m_body)
        {
            Box2dCompat::setBodyNode(m_body, nullptr);
            m_body->GetWorld()->DestroyBody(m_body);
            m_body = nullptr;
        }
    }
    eng::log("BridgeNode::~BridgeNode() -- info");
}

void BridgeNode::update(float dt)
{
    (void)dt;
    followParts(m_planks, m_followedPlanks);
}

void BridgeNode::followParts(const std::vector<b2Body*>& bodies, std::vector<Followed>& followed) const
{
    followed.resize(bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        const b2Body* body = bodies[i];
        Followed& last = followed[i];
        const b2Vec2& position = body->GetPosition();
        const float angle = body->GetAngle();
        // An exact comparison is enough, since a sleeping or switched-off plank keeps the very
        // same numbers. The body is compared too, because a record belongs to a slot in the list,
        // not to a plank.
        if (last.body == body && last.position.x == position.x && last.position.y == position.y && last.angle == angle)
            continue;
        ObstacleKit::follow(spriteOf(body), body);
        last = {body, position, angle};
    }
}

void BridgeNode::setParameters(const BodyNodeParameters& parameters)
{
    // Has an effect only before initWithBody, which looks up the plank set by this name. An absent
    // or empty value keeps the name already set.
    const auto found = parameters.find("value");
    if (found != parameters.end() && !found->second.empty())
        m_paramName = found->second;
}

bool BridgeNode::readLine(const b2Body* body, b2Vec2& a, b2Vec2& b)
{
    // Fixtures are listed newest first: the line's first piece is the last one.
    bool found = false;
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
    {
        b2Vec2 from;
        b2Vec2 to;
        if (!edgeEnds(f, from, to))
            continue;
        // For pieces P0-P1 and P1-P2 made in that order, the list yields P1-P2 first: b becomes P2
        // and a becomes P1. The next round sets only a, to P0, so the result spans P0 to P2.
        // Points between the ends are ignored.
        if (!found)
            b = to;
        a = from;
        found = true;
    }
    return found;
}

// An empty result means the line can carry a bridge; other text completes the sentence logged by
// initWithBody.
std::string BridgeNode::lineProblem(const b2Vec2& a, const b2Vec2& b)
{
    const float length = (b - a).Length();
    char text[96];
    // NaN compares false with everything, so the length test alone would let it through to the
    // plank count.
    if (!std::isfinite(length) || length < kPlankLength)
        std::snprintf(text, sizeof text, "has a line of %.2f m, too short for one plank of %.1f m", length,
                      kPlankLength);
    else if (plankCountFor(length) > kMaxPlanks)
        std::snprintf(text, sizeof text, "has a line of %.0f m, longer than %d planks", length, kMaxPlanks);
    else
        return {};
    return text;
}

bool BridgeNode::initWithBody(b2Body* body, GameNode* game)
{
    if (!body || !game || !BodyNode::initWithBody(body, game))
        return false;
    setReportContacts(kReportBegin);
    setPreferredParent(2);
    setTouchable(false);
    // The bridge draws its planks itself; its own node stays where it is.
    m_properties = 0;

    b2Vec2 a;
    b2Vec2 b;
    const bool hasLine = readLine(body, a, b);
    // Must follow readLine, because the ends come from the fixtures destroyed here.
    destroyAllFixturesFromBody(body);
    const std::string problem = hasLine ? lineProblem(a, b) : "has no line to span";
    if (!problem.empty())
    {
        eng::log("BridgeNode: the shape at (%.2f, %.2f) %s; no bridge", body->GetPosition().x,
                 body->GetPosition().y, problem.c_str());
        // The bare body stays in the world, bound to nothing.
        Box2dCompat::setBodyNode(body, nullptr);
        // The destructor skips a null body, so the level body is not destroyed along with this
        // failed bridge.
        m_body = nullptr;
        return false;
    }

    m_plankParam = mendedPlankParam(GameNodeParamLoader::getInstance()->getBridgeParam(m_paramName));
    m_activePosition = Box2dCompat::toPoints(b);
    // The anchors come first: the plank chain starts and ends on them, the ropes hang from them,
    // and the posts take their x from them.
    m_leftAnchor = makeAnchor(b2Vec2(a.x - kAnchorOutset, a.y - kAnchorDrop));
    m_rightAnchor = makeAnchor(b2Vec2(b.x + kAnchorOutset, b.y - kAnchorDrop));
    buildPlanks(a, b, plankCountFor((b - a).Length()));
    const std::string theme = ObstacleKit::themeOf(game);
    // The height is that of a level plank's top edge: the line lowered by the plank drop, then
    // raised by half a plank's thickness.
    addPost(theme, m_leftAnchor, a.y - kPlankDrop + kPlankHalfHeight);
    addPost(theme, m_rightAnchor, b.y - kPlankDrop + kPlankHalfHeight);

    // Reaches only planks that already exist, so it has to come after buildPlanks.
    setActive(false);
    ObstacleKit::watch(game, this, m_activePosition);
    scheduleUpdateWithPriority(ObstacleKit::kUpdatePriority);
    return true;
}

b2Body* BridgeNode::makeAnchor(const b2Vec2& at)
{
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = at;
    b2Body* anchor = m_body->GetWorld()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(kAnchorHalfExtent, kAnchorHalfExtent);
    const b2FixtureDef fixture = Box2dCompat::solidFixture(&box, kAnchorFriction, kGroup);
    anchor->CreateFixture(&fixture);
    return anchor;
}

void BridgeNode::addPost(const std::string& theme, const b2Body* anchor, float ropeY)
{
    eng::Sprite* post = ObstacleKit::addSprite(m_game, theme + "/" + kPostPicture, kPlankZ);
    // A picture that cannot be had costs only the post; the anchor and the joints are unaffected.
    if (!post)
        return;
    post->setAnchorPoint(eng::Vec2(0.5f, kPostTieHeight));
    post->setPosition(Box2dCompat::toPoints(b2Vec2(anchor->GetPosition().x, ropeY)));
    m_posts.emplace_back(post);
}

void BridgeNode::buildPlanks(const b2Vec2& a, const b2Vec2& b, int count)
{
    b2World* world = m_body->GetWorld();
    const float angle = std::atan2(b.y - a.y, b.x - a.x);
    // Along the line, so a line drawn right to left lays its planks right to left.
    const b2Vec2 along(std::cos(angle), std::sin(angle));
    const b2Vec2 start(a.x + kPlankInset * along.x, a.y + kPlankInset * along.y - kPlankDrop);
    const b2Vec2 end(b.x - kPlankInset * along.x, b.y - kPlankInset * along.y - kPlankDrop);
    const std::string picture = ObstacleKit::themeOf(m_game) + "/" + kPlankPicture;

    b2PolygonShape box;
    box.SetAsBox(kPlankHalfWidth, kPlankHalfHeight);
    const b2FixtureDef fixture = Box2dCompat::solidFixture(&box, m_plankParam.plankFriction, kGroup,
                                                           m_plankParam.plankDensity, m_plankParam.plankRestitution);
    b2Body* previous = m_leftAnchor;
    for (int i = 0; i < count; ++i)
    {
        // For four planks t is about 0, 0.25, 0.5 and 0.75, the near end of each plank; the last
        // plank covers the rest of the way to t = 1.
        const float t = static_cast<float>(i) / (static_cast<float>(count) + 0.0001f);
        const b2Vec2 joint = (1.0f - t) * start + t * end;
        // The body's position is the plank's centre, half a plank beyond the joint at its near
        // end.
        b2BodyDef def = ObstacleKit::dynamicBodyDef(joint + kPlankHalfWidth * along, angle);
        Box2dCompat::setBodyNode(def, this);
        b2Body* plank = world->CreateBody(&def);
        plank->CreateFixture(&fixture);
        joinAt(world, previous, plank, joint);
        m_planks.push_back(plank);
        // A plank without a picture still carries the car; spriteOf then returns null for it.
        if (eng::Sprite* sprite = ObstacleKit::addSprite(m_game, picture, kPlankZ))
        {
            m_sprites[plank] = sprite;
            ObstacleKit::follow(sprite, plank);
        }
        previous = plank;
    }
    joinAt(world, previous, m_rightAnchor, b);
    for (b2Body* plank : m_planks)
    {
        ropeTo(m_leftAnchor, plank);
        ropeTo(m_rightAnchor, plank);
    }
}

// Lets the plank move freely up to a greatest distance from the anchor. A plank placed 10 m away
// may get 10 * (1 + kRopeSlack) m from it before the joint pulls.
void BridgeNode::ropeTo(b2Body* anchor, b2Body* plank)
{
    b2DistanceJointDef def;
    def.Initialize(anchor, plank, anchor->GetPosition(), plank->GetPosition());
    def.collideConnected = false;
    // The limits are set after Initialize, which would overwrite them with the measured length.
    // Zero stiffness leaves no spring between them, so only the upper limit acts as the rope.
    def.minLength = 0.0f;
    def.maxLength = def.length * (1.0f + kRopeSlack);
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    m_body->GetWorld()->CreateJoint(&def);
}

// Works on its own copy, so the loader's record keeps what it held. Density alone has a lower
// bound above zero, as a dynamic plank needs mass.
BridgeParam BridgeNode::mendedPlankParam(BridgeParam param)
{
    const char* owner = "BridgeNode";
    param.plankDensity = ObstacleKit::mended(param.plankDensity, 0.01f, 100.0f, kFallbackPlankDensity, owner,
                                             "plank density");
    param.plankFriction =
        ObstacleKit::mended(param.plankFriction, 0.0f, 10.0f, kFallbackPlankFriction, owner, "plank friction");
    param.plankRestitution = ObstacleKit::mended(param.plankRestitution, 0.0f, 1.0f, kFallbackPlankRestitution,
                                                 owner, "plank restitution");
    return param;
}

void BridgeNode::setActive(bool active)
{
    // Only the planks are switched; the anchors stay on throughout.
    m_bActive = active;
    for (b2Body* plank : m_planks)
        Box2dCompat::setBodyActive(plank, active);
}

eng::Sprite* BridgeNode::spriteOf(const b2Body* body) const
{
    const auto found = m_sprites.find(body);
    return found == m_sprites.end() ? nullptr : found->second.get();
}

b2Body* BridgeNode::destroyPart(b2Body* body)
{
    if (const auto found = m_sprites.find(body); found != m_sprites.end())
    {
        ObstacleKit::removeSprite(found->second.get());
        m_sprites.erase(found);
    }
    // Destroying a body ends its contacts, which can call the contact listener; with the link
    // cleared first, a listener finds no bridge on this body.
    Box2dCompat::setBodyNode(body, nullptr);
    // Box2D destroys the joints attached to a body with it, which is why no joint is kept or
    // destroyed separately.
    body->GetWorld()->DestroyBody(body);
    return nullptr;
}

// Leaves the lists empty and the anchors null, so the destructor's call after startDisappear or
// removeBodyNode finds nothing more to destroy.
void BridgeNode::destroyParts()
{
    for (b2Body* plank : m_planks)
        destroyPart(plank);
    m_planks.clear();
    m_followedPlanks.clear();
    for (const eng::RefPtr<eng::Sprite>& post : m_posts)
        ObstacleKit::removeSprite(post.get());
    m_posts.clear();
    for (b2Body** anchor : {&m_leftAnchor, &m_rightAnchor})
    {
        if (*anchor)
            *anchor = destroyPart(*anchor);
    }
}

void BridgeNode::setBody(b2Body* body)
{
    // The race tells of a destroyed level body (then startDisappear follows at once) and of
    // a world unbinding its bodies before it goes (nothing follows): until told otherwise,
    // take it for the latter.
    if (!body)
        m_worldGone = true;
    BodyNode::setBody(body);
}

void BridgeNode::startDisappear(bool removed)
{
    // This call means the world still stands, so the guess made in setBody is taken back before
    // the parts are destroyed in it.
    m_worldGone = false;
    destroyParts();
    unscheduleUpdate();
    // Kept last, since leaving the parent may release this node.
    if (removed)
        removeFromParentAndCleanup(true);
    else
        setVisible(false);
}

void BridgeNode::removeBodyNode()
{
    // Without a world the planks and anchors are gone already, and destroyParts would follow dead
    // pointers.
    if (m_worldGone)
        return;
    destroyParts();
    unscheduleUpdate();
    // The parts are destroyed directly, but the level body is left to the race scene to remove.
    if (m_body)
        m_game->removeB2Body(m_body);
}
