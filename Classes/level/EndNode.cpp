#include "level/EndNode.h"

#include "base/Log.h"
#include "level/BonusNode.h"
#include "scene/RacePieces.h"
#include "world/Box2dCompat.h"

bool EndNode::initWithBody(b2Body* body, GameNode* game)
{
    m_pRace = PickupRace::of(game);
    if (!body || !m_pRace)
    {
        eng::log("EndNode: no %s to stand in", body ? "race scene taking pickups" : "body");
        return false;
    }
    if (!BodyNode::initWithBody(body, game))
        return false;
    b2CircleShape circle;
    circle.m_radius = kSensorRadius;
    PickupKit::makeSensorBody(*this, body, circle);
    const b2Vec2 position = body->GetPosition();
    m_pRace->setEndPosition(position);
    m_pFinishSign = PlayMileStoneNode::node(-1);
    PickupKit::placeInRaceLayer(game, m_pFinishSign.get(),
                                Box2dCompat::toPoints(b2Vec2(position.x - kSignOffsetX, position.y)), kSignZ);
    return true;
}

void EndNode::touchedByHero()
{
    if (!m_body)
        return;
    // Switching the body off and on ends the car's contact and lets it begin anew, so the
    // finish hears the car again on the next step.
    Box2dCompat::setBodyActive(m_body, false);
    if (m_pRace->getRaceState() == PickupRace::kRaceRunning)
        m_pRace->EndNodeTouchedByHero();
    Box2dCompat::setBodyActive(m_body, true);
}
