/*
 * A pickup's state rests on its body: binding swaps the body's fixtures for one static sensor, a
 * touch switches the body off and hands it to the race scene, and a pickup whose body is off or
 * gone can no longer be taken. The scene is found by a cast from the game node, and binding fails
 * if the cast does. Fixture set-up, parameter reading and layer handling are static helpers that
 * need no pickup state.
 */
#include "level/BonusNode.h"

#include "base/Log.h"
#include "scene/RacePieces.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <cstdlib>

// ---- PickupRace ----

PickupRace* PickupRace::of(GameNode* game) { return dynamic_cast<PickupRace*>(game); }

eng::Node* PickupRace::takeCoinFigure(int value) { return CoinSprite::node(value); }

void PickupRace::returnCoinFigure(eng::Node* figure) { (void)figure; }

// ---- PickupKit ----

void PickupKit::makeSensorBody(BodyNode& node, b2Body* body, const b2Shape& shape)
{
    node.setReportContacts(0);
    node.setPreferredParent(2);
    node.setTouchable(false);
    // The old fixtures must go before the sensor is created, or it would be destroyed with them.
    BodyNode::destroyAllFixturesFromBody(body);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.isSensor = true;
    fixture.friction = kSensorFriction;
    fixture.restitution = 0.0f;
    fixture.density = 0.0f;
    fixture.filter.categoryBits = kSensorCategory;
    fixture.filter.maskBits = kSensorMask;
    fixture.filter.groupIndex = 0;
    // Box2D clones the shape, so the caller may pass one that lives on its stack.
    body->CreateFixture(&fixture);
    body->SetType(b2_staticBody);
}

bool PickupKit::readInt(const BodyNodeParameters& parameters, const char* key, int& value)
{
    const auto it = parameters.find(key);
    if (it == parameters.end())
        return false;
    // Text that is no number still counts as present: atoi gives 0, which overwrites the caller's
    // default.
    value = std::atoi(it->second.c_str());
    return true;
}

bool PickupKit::readFloat(const BodyNodeParameters& parameters, const char* key, float& value)
{
    const auto it = parameters.find(key);
    if (it == parameters.end())
        return false;
    value = static_cast<float>(std::strtod(it->second.c_str(), nullptr));
    return true;
}

void PickupKit::placeInRaceLayer(GameNode* game, eng::Node* figure, const eng::Vec2& position, int z)
{
    if (!figure)
        return;
    figure->setPosition(position);
    game->addBodyNode(figure, z);
}

bool PickupKit::removeFromRaceLayer(eng::Node* figure)
{
    // A layer going away releases its children in a loop of its own; taking one out of it
    // then would pull the list from under that loop. Its reference count is 0 by then.
    eng::Node* layer = figure ? figure->getParent() : nullptr;
    if (!layer || layer->getReferenceCount() == 0)
        return false;
    figure->removeFromParent();
    return true;
}

// ---- BonusNode ----

bool BonusNode::initWithBody(b2Body* body, GameNode* game)
{
    m_pRace = PickupRace::of(game);
    // Checked before the base set-up, so a refusal leaves the body and its fixtures as they were.
    if (!body || !m_pRace)
    {
        eng::log("BonusNode: no %s to stand in", body ? "race scene taking pickups" : "body");
        return false;
    }
    if (!BodyNode::initWithBody(body, game))
        return false;

    const int type = getBodyNodeType();
    b2PolygonShape box;
    b2CircleShape circle;
    // Both shapes are declared outside the branches, so this pointer stays valid until the sensor
    // is made.
    const b2Shape* shape = &circle;
    if (type == kBodyNodeGas)
    {
        box.SetAsBox(kGasSensorHalfExtents.x, kGasSensorHalfExtents.y);
        shape = &box;
    }
    else if (type == kBodyNodeCheckPoint)
    {
        box.SetAsBox(kCheckPointSensorHalfExtents.x, kCheckPointSensorHalfExtents.y);
        shape = &box;
        // The box is 30 m tall and 0.2 m wide; on a body tilted by 10 degrees its top would stand
        // about 2.6 m to the side.
        body->SetTransform(body->GetPosition(), 0.0f);
    }
    else
    {
        circle.m_radius = kCoinSensorRadius;
    }
    PickupKit::makeSensorBody(*this, body, *shape);
    m_fRespawnTime = 0.0f;
    return true;
}

void BonusNode::setParameters(const BodyNodeParameters& parameters)
{
    PickupKit::readFloat(parameters, "respawnTime", m_fRespawnTime);
}

void BonusNode::startDisappear(bool removed)
{
    if (removed)
        removeFromParentAndCleanup(true);
    else
        setVisible(false);
}

void BonusNode::touchedByHero()
{
    if (isTakeable())
        take();
}

void BonusNode::take()
{
    // Switched off before it is handed over: while m_body is still set, a further touch then fails
    // isTakeable and the pickup is not taken twice.
    Box2dCompat::setBodyActive(m_body, false);
    m_game->removeB2Body(m_body);
}

bool BonusNode::isTakeable() const { return m_body && Box2dCompat::isBodyActive(m_body); }
