/*
 * Runs the physics world and the drawn layer side by side, tied together by the BodyNode pointer
 * kept in a body's user data. Level text is parsed into a type and parameters, the factory makes
 * the object, and addLevelObject binds it to its body before it is drawn. The world must exist
 * before bodies are made, and the world layer before objects are added. Removals wait in a queue,
 * and updateSprites carries body positions over to the sprites.
 */
#include "world/GameNode.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "world/BodyNodeFactory.h"
#include "world/Box2dCompat.h"
#include "world/MyContactListener.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace
{

/// Level types switched on and off by their distance to the car.
constexpr std::array<std::string_view, 3> kActivatedTypes = {"tree", "bridge", "bridge2"};

/// The part after the first "=" of "name=value"; empty when there is none.
std::string valueAfterEquals(const std::string& item)
{
    const size_t equals = item.find('=');
    return equals == std::string::npos ? std::string() : item.substr(equals + 1);
}

} // namespace

GameNode::GameNode() = default;

GameNode::~GameNode()
{
    // The world is still null when the layer's init failed. Objects are reference counted and may
    // outlive the world, so they must drop their body pointers first.
    if (m_world)
        unbindAllBodies();
    // The world first: it holds a pointer to the listener.
    m_world.reset();
    m_contactListener.reset();
}

GameNode* GameNode::createEmpty(float gravityFactor)
{
    auto* node = new GameNode();
    if (!node->initEmpty(gravityFactor))
    {
        // Deleted directly, since the node has not yet been handed to the release pool.
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool GameNode::initEmpty(float gravityFactor)
{
    if (!eng::Layer::init())
        return false;
    initPhysics(gravityFactor);
    initWorldLayer();
    return true;
}

void GameNode::initPhysics(float gravityFactor)
{
    m_gravityFactor = gravityFactor;
    m_world = Box2dCompat::makeRaceWorld(gravityFactor);
    m_contactListener = std::make_unique<MyContactListener>();
    m_world->SetContactListener(m_contactListener.get());
    // A default b2BodyDef describes a static body at the origin.
    b2BodyDef groundDef;
    m_groundBody = m_world->CreateBody(&groundDef);
}

void GameNode::initWorldLayer()
{
    m_worldLayer = eng::Layer::create();
    addChild(m_worldLayer, kWorldLayerZ);
}

void GameNode::unbindAllBodies()
{
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext())
    {
        if (BodyNode* node = Box2dCompat::bodyNodeOf(body))
        {
            node->setBody(nullptr);
            Box2dCompat::setBodyNode(body, nullptr);
        }
    }
}

// ---- body removal ----

void GameNode::removeB2Body(b2Body* body)
{
    if (body)
        m_pendingRemovals.push_back(body);
}

void GameNode::removeB2Bodies()
{
    if (m_pendingRemovals.empty())
        return;
    // Destroying may queue more removals (an object's disappearing), which wait for the
    // next frame as before.
    std::vector<b2Body*>& bodies = m_removing;
    bodies.clear();
    // Swapping gives the loop a list that new requests cannot touch, and leaves the queue empty
    // for them.
    bodies.swap(m_pendingRemovals);
    // Sorting brings equal pointers together for unique: {B, A, B} becomes {A, B}. Without this a
    // body queued twice would be destroyed twice. Bodies thus go in address order, not in the
    // order they were queued.
    std::sort(bodies.begin(), bodies.end());
    bodies.erase(std::unique(bodies.begin(), bodies.end()), bodies.end());
    for (b2Body* body : bodies)
    {
        // Read the object first: the body's memory is gone after DestroyBody. That call also ends
        // the body's contacts, so the object can still hear endContact while it is bound.
        BodyNode* node = Box2dCompat::bodyNodeOf(body);
        m_world->DestroyBody(body);
        if (node)
        {
            node->setBody(nullptr);
            node->startDisappear(true);
        }
    }
}

// ---- level objects ----

bool GameNode::parseLevelObjectData(const std::string& gameData, LevelObjectData& data)
{
    data = LevelObjectData{};
    const std::vector<std::string> items = GameUtil::split(gameData, ',');
    data.type = valueAfterEquals(items[0]);
    // Parameters are read only when there are exactly two comma parts. "name=tree,name=a:1;b:2"
    // gives type "tree" with a=1 and b=2; a third part would leave hasParameters false.
    if (items.size() == 2)
    {
        data.hasParameters = true;
        for (const std::string& pair : GameUtil::split(valueAfterEquals(items[1]), ';'))
        {
            const std::vector<std::string> keyValue = GameUtil::split(pair, ':');
            // A piece without a colon is dropped, and a repeated key keeps its last value.
            if (keyValue.size() >= 2)
                data.parameters[keyValue[0]] = keyValue[1];
        }
    }
    return !data.type.empty();
}

BodyNode* GameNode::makeLevelObject(const std::string& type, const BodyNodeParameters* parameters)
{
    BodyNode* node = BodyNodeFactory::createObjFromString(type);
    if (node && parameters)
        node->setParameters(*parameters);
    return node;
}

void GameNode::addLevelObject(BodyNode* node, const std::string& type, b2Body* body)
{
    // The object must be bound before it joins the layer; one that fails is neither drawn nor put
    // on the activation list.
    if (!node->initWithBody(body, this))
    {
        eng::log("level object %s failed to initialise", type.c_str());
        return;
    }
    m_worldLayer->addChild(node, 0);
    // The position is taken once, here, so later movement of the object does not change its
    // switching distance.
    if (std::find(kActivatedTypes.begin(), kActivatedTypes.end(), type) != kActivatedTypes.end())
        m_activationList.push_back({node, node->getActiveNeedPosition()});
}

BodyNode* GameNode::createLevelObject(const std::string& type, b2Body* body, const BodyNodeParameters* parameters)
{
    BodyNode* node = makeLevelObject(type, parameters);
    if (node)
        addLevelObject(node, type, body);
    return node;
}

void GameNode::addBodyNode(eng::Node* node, int z) { m_worldLayer->addChild(node, z); }

// ---- per-frame helpers ----

void GameNode::updateBodyNodeActiveFlag(const eng::Vec2& heroPosition)
{
    for (const BodyNodePosInfo& info : m_activationList)
    {
        // With the car at x = 1000, an object at 4000 is 3000 ahead and on, one at 4001 is off,
        // and one at 900 is left alone.
        const float ahead = info.position.x - heroPosition.x;
        if (ahead <= 0.0f)
            continue;
        const bool wanted = ahead <= kActivationDistance;
        // Calls setActive only on a change. It must not add to or remove from the activation list,
        // which is being walked here.
        if (info.node->getActiveFlag() != wanted)
            info.node->setActive(wanted);
    }
}

void GameNode::removeFromActivationList(BodyNode* node)
{
    // Erasing the entry also gives up the list's reference to the object.
    std::erase_if(m_activationList, [node](const BodyNodePosInfo& info) { return info.node.get() == node; });
}

void GameNode::updateSprites()
{
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext())
    {
        BodyNode* node = Box2dCompat::bodyNodeOf(body);
        if (!node || !(node->getProperties() & kPropertyFollowBody))
            continue;
        // A body at (2, 1.5) m puts its sprite at (160, 120) points.
        node->setPosition(Box2dCompat::toPoints(body->GetPosition()));
        if (!body->IsFixedRotation())
            node->setRotation(Box2dCompat::spriteRotation(body->GetAngle()));
    }
}
