/*
 * Places distance signs along the race and pays experience when the car reaches one on new ground.
 * The shared boards lend each sign its picture and the player's level state during set-up; the
 * node copies the state and lets go of the boards. A touch then needs only the body, the race and
 * that copy.
 */
#include "level/CheckPointNode.h"

#include "base/Log.h"
#include "data/RoleUpgradeInfoLoader.h"
#include "node/Label.h"
#include "save/DBHandler.h"
#include "save/PlayerInfoMan.h"
#include "scene/RacePieces.h"
#include "world/Box2dCompat.h"

#include <string>

CheckPointBoards::CheckPointBoards() = default;

CheckPointBoards::~CheckPointBoards() = default;

void CheckPointBoards::prepare()
{
    m_belowMaxLevel = CheckPointNode::isPlayerBelowMaxLevel();
}

// A board counts as free while it has no parent, so the caller must place it in a layer before the
// next call, or the same board is handed out again.
PlayMileStoneNode* CheckPointBoards::take(int metres)
{
    for (const eng::RefPtr<PlayMileStoneNode>& board : m_boards)
    {
        if (board->getParent())
            continue;
        // A board shows a distance only (a finish board is never kept here).
        if (board->m_pMarkLabel)
            board->m_pMarkLabel->setString(std::to_string(metres) + "m");
        return board.get();
    }
    PlayMileStoneNode* board = PlayMileStoneNode::node(metres);
    if (board)
        m_boards.emplace_back(board);
    return board;
}

bool CheckPointBoards::isPlayerBelowMaxLevel()
{
    if (!m_belowMaxLevel)
        m_belowMaxLevel = CheckPointNode::isPlayerBelowMaxLevel();
    return *m_belowMaxLevel;
}

bool CheckPointNode::initWithBody(b2Body* body, GameNode* game)
{
    if (!BonusNode::initWithBody(body, game))
        return false;
    m_fStartX = m_pRace->getCarStartPosition().x;
    // Adding 0.5 before the cut rounds to the nearest metre: 99.6 shows 100, 99.4 shows 99.
    m_nSignDistance = static_cast<int>(body->GetPosition().x - m_fStartX + 0.5f);
    const eng::Vec2 position = Box2dCompat::toPoints(body->GetPosition());
    PlayMileStoneNode* sign = m_pBoards ? m_pBoards->take(m_nSignDistance) : PlayMileStoneNode::node(m_nSignDistance);
    if (sign)
    {
        PickupKit::placeInRaceLayer(game, sign, position, kSignZ);
        m_pRace->addCheckPointImageInfo(sign, position);
    }
    if (m_pBoards)
        m_belowMaxLevel = m_pBoards->isPlayerBelowMaxLevel();
    // Cleared because the boards need only outlive the set-up, not the node.
    m_pBoards = nullptr;
    return true;
}

void CheckPointNode::touchedByHero()
{
    if (!isTakeable())
        return;
    // The best distance counts from the car's start, like the sign.
    const float distance = m_body->GetPosition().x - m_fStartX;
    take();
    // Compares the unrounded distance, and equalling the best is enough. The sign is used up above
    // even when nothing is paid.
    if (distance >= static_cast<float>(m_pRace->getBestDistance()) &&
        (m_belowMaxLevel ? *m_belowMaxLevel : isPlayerBelowMaxLevel()))
    {
        m_pRace->getRaceEarnings().exp += m_nCheckPointValue;
        eng::log("CheckPointNode::touchedByHero -- m_nCheckPointValue:%d", m_nCheckPointValue);
    }
}

// A player exactly at the top level gets false.
bool CheckPointNode::isPlayerBelowMaxLevel()
{
    const RoleUpgradeInfoLoader* levels = RoleUpgradeInfoLoader::getInstance();
    const int level = levels->getRoleLevelByTotalEXP(DBHandler::getInstance()->getUserRealEXP());
    return level < levels->getMaxRoleLevel();
}
