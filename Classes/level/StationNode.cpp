/*
 * Arms a level body as a one-shot trigger. Set-up finds the race scene, makes the body a sensor
 * and places a picture once at its position; a touch then reports to that same scene. The body's
 * active flag is the only record that the station is used up.
 */
#include "level/StationNode.h"

#include "base/Log.h"
#include "level/BonusNode.h"
#include "node/Sprite.h"
#include "world/Box2dCompat.h"

bool StationNode::initWithBody(b2Body* body, GameNode* game)
{
    m_pRace = PickupRace::of(game);
    if (!body || !m_pRace)
    {
        eng::log("StationNode: no %s to stand in", body ? "race scene taking pickups" : "body");
        return false;
    }
    if (!BodyNode::initWithBody(body, game))
        return false;
    b2PolygonShape box;
    box.SetAsBox(kSensorHalfWidth, kSensorHalfHeight);
    box.m_radius = kSensorRadius;
    PickupKit::makeSensorBody(*this, body, box);
    m_pStationSprite = eng::Sprite::create(kPicture);
    PickupKit::placeInRaceLayer(game, m_pStationSprite.get(), Box2dCompat::toPoints(body->GetPosition()), kPictureZ);
    return true;
}

void StationNode::setParameters(const BodyNodeParameters& parameters)
{
    PickupKit::readInt(parameters, "value", m_nValue);
}

void StationNode::touchedByHero()
{
    if (!m_body || !Box2dCompat::isBodyActive(m_body) || m_pRace->getRaceState() != PickupRace::kRaceRunning)
        return;
    // Switched off before the scene is told, so a further touch fails the test above.
    Box2dCompat::setBodyActive(m_body, false);
    m_pRace->setChangeCarFlag();
    eng::log("-------- StationNode::touchedByHero -------");
}
