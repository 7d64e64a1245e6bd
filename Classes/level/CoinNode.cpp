#include "level/CoinNode.h"

#include "save/PlayerInfoMan.h"
#include "scene/RacePieces.h"
#include "world/BodyNodeFactory.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

CoinNode* CoinNode::createWithValue(int value)
{
    CoinNode* coin = makeBodyNode<CoinNode>();
    coin->setCoinValue(value);
    return coin;
}

CoinNode::~CoinNode()
{
    removeFigure();
    // The scene unbinds every body before its world goes, so a body still here is live.
    if (m_body)
    {
        Box2dCompat::setBodyNode(m_body, nullptr);
        m_body->GetWorld()->DestroyBody(m_body);
        m_body = nullptr;
    }
}

bool CoinNode::initWithBody(b2Body* body, GameNode* game)
{
    if (!BonusNode::initWithBody(body, game))
        return false;
    m_position = Box2dCompat::toPoints(body->GetPosition());
    m_pCoinFigure = m_pRace->takeCoinFigure(m_nCoinValue);
    PickupKit::placeInRaceLayer(game, m_pCoinFigure.get(), m_position, kFigureZ);
    m_pRace->addCoinPosInfo(this, m_position);
    return true;
}

void CoinNode::setParameters(const BodyNodeParameters& parameters)
{
    BonusNode::setParameters(parameters);
    PickupKit::readInt(parameters, "value", m_nCoinValue);
}

void CoinNode::startDisappear(bool removed)
{
    (void)removed;
    removeFigure(true);
    BonusNode::startDisappear(true);
}

void CoinNode::touchedByHero()
{
    if (!isTakeable())
        return;
    Box2dCompat::setBodyActive(m_body, false);
    m_pRace->setCoinPicked(m_position);
    m_pRace->getRaceEarnings().coins += m_nCoinValue;
    m_pRace->addCollectedCoin(this);
    take();
}

void CoinNode::removeBodyNode()
{
    if (m_body)
        m_game->removeB2Body(m_body);
}

void CoinNode::removeFigure(bool reuse)
{
    // Only a figure taken off a live layer goes back: while the race is torn down its
    // layers let their children go and the race is no longer there to keep one.
    if (PickupKit::removeFromRaceLayer(m_pCoinFigure.get()) && reuse && m_pRace)
        m_pRace->returnCoinFigure(m_pCoinFigure.get());
    m_pCoinFigure.reset();
}
