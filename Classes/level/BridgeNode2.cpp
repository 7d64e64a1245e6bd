/*
 * Adds a motor-driven roller to each plank of the bridge that the base class builds. The roller
 * set's name must be given before set-up, and the planks must exist before the rollers, which are
 * placed and jointed at their positions. Rollers share the base's sprite map but have their own
 * body list, follow records and active flag, so updating, switching and destroying each run the
 * base's part as well as the rollers'.
 */
#include "level/BridgeNode2.h"

#include "base/Log.h"
#include "level/ObstacleKit.h"
#include "node/Sprite.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <box2d/box2d.h>

namespace
{

/// The roller set the shipped file calls "default"; it stands in for unusable numbers.
constexpr float kFallbackRollerDensity = 1.0f;
constexpr float kFallbackRollerFriction = 0.9f;
constexpr float kFallbackRollerRestitution = 0.0f;
constexpr float kFallbackMotorTorque = 5.0f;
constexpr float kFallbackMotorSpeed = -4.0f;
constexpr float kFallbackRollerRadius = 0.18f;

} // namespace

BridgeNode2::~BridgeNode2()
{
    // A base destructor cannot reach this class's destroyParts, so the rollers go here; once the
    // world is gone their pointers must not be touched.
    if (!m_worldGone)
        destroyParts();
}

void BridgeNode2::update(float dt)
{
    BridgeNode::update(dt);
    followParts(m_rollers, m_followedRollers);
}

// The base is not called, so "value" never changes the plank set. An absent or empty value keeps
// the current name, which is read once, in initWithBody.
void BridgeNode2::setParameters(const BodyNodeParameters& parameters)
{
    const auto found = parameters.find("value");
    if (found != parameters.end() && !found->second.empty())
        m_rollerParamName = found->second;
}

bool BridgeNode2::initWithBody(b2Body* body, GameNode* game)
{
    if (!BridgeNode::initWithBody(body, game))
        return false;
    m_rollerParam = mendedRollerParam(GameNodeParamLoader::getInstance()->getBridge2Param(m_rollerParamName));
    b2World* world = body->GetWorld();
    const std::string picture = ObstacleKit::themeOf(game) + "/" + kRollerPicture;

    b2CircleShape circle;
    circle.m_radius = m_rollerParam.rollerRadius;
    // Box2D clones the shape on creation, so one definition serves every roller.
    const b2FixtureDef fixture =
        Box2dCompat::solidFixture(&circle, m_rollerParam.rollerFriction, kGroup, m_rollerParam.rollerDensity,
                                  m_rollerParam.rollerRestitution);
    for (b2Body* plank : m_planks)
    {
        b2BodyDef def = ObstacleKit::dynamicBodyDef(plank->GetPosition(), 0.0f);
        Box2dCompat::setBodyNode(def, this);
        b2Body* roller = world->CreateBody(&def);
        roller->CreateFixture(&fixture);

        b2RevoluteJointDef joint;
        // The pivot is the roller's own centre, so it spins in place. The motor speed is the
        // roller's relative to the plank: -4 rad/s at radius 0.18 m moves the rim at 0.72 m/s, its
        // top towards +x.
        joint.Initialize(plank, roller, plank->GetPosition());
        joint.collideConnected = false;
        joint.enableMotor = true;
        joint.motorSpeed = m_rollerParam.motorSpeed;
        joint.maxMotorTorque = m_rollerParam.motorMaxTorque;
        world->CreateJoint(&joint);
        m_rollers.push_back(roller);
        if (eng::Sprite* sprite = ObstacleKit::addSprite(game, picture, kRollerZ))
        {
            m_sprites[roller] = sprite;
            ObstacleKit::follow(sprite, roller);
        }
    }
    // Comes after the loop, so that the rollers are already in the list it walks.
    setActive(false);
    return true;
}

// Each number is mended by itself: a radius of 0.6 m exceeds 0.5 and becomes 0.18, while usable
// values stay.
Bridge2Param BridgeNode2::mendedRollerParam(Bridge2Param param)
{
    const char* owner = "BridgeNode2";
    param.rollerDensity = ObstacleKit::mended(param.rollerDensity, 0.01f, 100.0f, kFallbackRollerDensity, owner,
                                              "roller density");
    param.rollerFriction = ObstacleKit::mended(param.rollerFriction, 0.0f, 10.0f, kFallbackRollerFriction, owner,
                                               "roller friction");
    param.rollerRestitution = ObstacleKit::mended(param.rollerRestitution, 0.0f, 1.0f, kFallbackRollerRestitution,
                                                  owner, "roller restitution");
    param.motorMaxTorque = ObstacleKit::mended(param.motorMaxTorque, 0.0f, 1000.0f, kFallbackMotorTorque, owner,
                                               "motor torque");
    param.motorSpeed =
        ObstacleKit::mended(param.motorSpeed, -100.0f, 100.0f, kFallbackMotorSpeed, owner, "motor speed");
    param.rollerRadius = ObstacleKit::mended(param.rollerRadius, kMinRollerRadius, kMaxRollerRadius,
                                             kFallbackRollerRadius, owner, "roller radius");
    return param;
}

void BridgeNode2::setActive(bool active)
{
    BridgeNode::setActive(active);
    m_bActive2 = active;
    for (b2Body* roller : m_rollers)
        Box2dCompat::setBodyActive(roller, active);
}

void BridgeNode2::destroyParts()
{
    // Rollers first: their motors hang on the planks.
    for (b2Body* roller : m_rollers)
        destroyPart(roller);
    // With the lists empty, a second call finds no roller left to destroy.
    m_rollers.clear();
    m_followedRollers.clear();
    BridgeNode::destroyParts();
}

void BridgeNode2::startDisappear(bool removed) { BridgeNode::startDisappear(removed); }

void BridgeNode2::removeBodyNode() { BridgeNode::removeBodyNode(); }
