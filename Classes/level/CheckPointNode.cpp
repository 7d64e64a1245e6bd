#include "level/CheckPointNode.h"

#include "base/Log.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "save/DBHandler.h"
#include "save/PlayerInfoMan.h"
#include "scene/RacePieces.h"
#include "world/Box2dCompat.h"

bool CheckPointNode::initWithBody(b2Body* body, GameNode* game)
{
    if (!BonusNode::initWithBody(body, game))
        return false;
    m_fStartX = m_pRace->getCarStartPosition().x;
    m_nSignDistance = static_cast<int>(body->GetPosition().x - m_fStartX + 0.5f);
    const eng::Vec2 position = Box2dCompat::toPoints(body->GetPosition());
    if (PlayMileStoneNode* sign = PlayMileStoneNode::node(m_nSignDistance))
    {
        PickupKit::placeInRaceLayer(game, sign, position, kSignZ);
        m_pRace->addCheckPointImageInfo(sign, position);
    }
    return true;
}

void CheckPointNode::touchedByHero()
{
    if (!isTakeable())
        return;
    // The best distance counts from the car's start, like the sign.
    const float distance = m_body->GetPosition().x - m_fStartX;
    take();
    if (distance >= static_cast<float>(m_pRace->getBestDistance()) && isPlayerBelowMaxLevel())
    {
        m_pRace->getRaceEarnings().exp += m_nCheckPointValue;
        eng::log("CheckPointNode::touchedByHero -- m_nCheckPointValue:%d", m_nCheckPointValue);
    }
}

bool CheckPointNode::isPlayerBelowMaxLevel()
{
    const RoleUpgradeInfoLoader* levels = RoleUpgradeInfoLoader::getInstance();
    const int level = levels->getRoleLevelByTotalEXP(DBHandler::getInstance()->getUserRealEXP());
    return level < levels->getMaxRoleLevel();
}
