/*
 * Gives a pickup its fuel value and a picture that lives in the race layer, and pays the fuel out
 * when the car takes it.
 */
#include "level/GasNode.h"

#include "node/Sprite.h"
#include "world/Box2dCompat.h"

GasNode::~GasNode() { removeSprite(); }

bool GasNode::initWithBody(b2Body* body, GameNode* game)
{
    if (!BonusNode::initWithBody(body, game))
        return false;
    m_pGasSprite = eng::Sprite::create(kPicture);
    PickupKit::placeInRaceLayer(game, m_pGasSprite.get(), Box2dCompat::toPoints(body->GetPosition()), kPictureZ);
    return true;
}

void GasNode::setParameters(const BodyNodeParameters& parameters)
{
    BonusNode::setParameters(parameters);
    PickupKit::readInt(parameters, "value", m_nGasValue);
}

void GasNode::startDisappear(bool removed)
{
    (void)removed;
    removeSprite();
    BonusNode::startDisappear(true);
}

void GasNode::touchedByHero()
{
    if (!isTakeable())
        return;
    // The position and the fuel go to the race before take() ends the pickup.
    m_pRace->setGasPickedPosition(Box2dCompat::toPoints(m_body->GetPosition()));
    m_pRace->AddGas(m_nGasValue);
    take();
}

void GasNode::removeSprite()
{
    PickupKit::removeFromRaceLayer(m_pGasSprite.get());
    // Cleared because the destructor calls this again after startDisappear().
    m_pGasSprite.reset();
}
