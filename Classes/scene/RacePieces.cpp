/*
 * Builds the road's distance boards and coins from their scene files. Both go through asPiece,
 * which checks the root's class and localises it, and then get their number written on a label. A
 * board reads its file on each call of node, while a coin can also be made from a ScenePiece that
 * its caller keeps.
 */
#include "scene/RacePieces.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "node/Label.h"

#include <string>

ENG_SCENE_MEMBERS(PlayMileStoneNode,
                  {"m_pMarkLabel", &PlayMileStoneNode::m_pMarkLabel},
                  {"m_pFinishLabel", &PlayMileStoneNode::m_pFinishLabel})
ENG_SCENE_MEMBERS(CoinSprite, {"m_pCountLabel", &CoinSprite::m_pCountLabel})

namespace
{
/// `root` as a T, localised; null, logged, when the root is no T.
template <class T>
T* asPiece(eng::Node* root, const char* className, const std::string& file)
{
    // The cast gives null for a null root too, so an unreadable file and a root of another class
    // end in the same log line.
    auto* piece = dynamic_cast<T*>(root);
    if (!piece)
    {
        eng::log("%s: %s could not be read as a %s", className, file.c_str(), className);
        return nullptr;
    }
    GameUtil::localization(piece, "");
    return piece;
}

/// Reads `file` with T's loader under `className`; null, logged, when the root is no T.
template <class T, class Loader>
T* loadPiece(const char* className, const char* file)
{
    return asPiece<T>(GameUtil::ccbNodeInVisible(className, Loader::loader(), file, nullptr), className, file);
}
} // namespace

PlayMileStoneNode* PlayMileStoneNode::create()
{
    return eng::createAutoreleased<PlayMileStoneNode>();
}

PlayMileStoneNode* PlayMileStoneNode::node(int metres)
{
    PlayMileStoneNode* board = loadPiece<PlayMileStoneNode, PlayMileStoneNodeLoader>("PlayMileStoneNode", kSceneFile);
    if (board)
    {
        board->showMetres(metres);
    }
    return board;
}

void PlayMileStoneNode::showMetres(int metres)
{
    // The sign picks the board: 500 shows "500m", 0 still shows "0m", and -1 hides the mark label
    // and shows the finish sign.
    const bool finish = metres < 0;
    if (m_pMarkLabel)
    {
        m_pMarkLabel->setString(std::to_string(metres) + "m");
        m_pMarkLabel->setVisible(!finish);
    }
    if (m_pFinishLabel)
    {
        m_pFinishLabel->setVisible(finish);
    }
}

CoinSprite* CoinSprite::create()
{
    return eng::createAutoreleased<CoinSprite>();
}

CoinSprite* CoinSprite::node(int value) { return node(*newPiece(), value); }

std::unique_ptr<eng::ScenePiece> CoinSprite::newPiece()
{
    return std::make_unique<eng::ScenePiece>(kSceneFile, "CoinSprite", CoinSpriteLoader::loader());
}

CoinSprite* CoinSprite::node(eng::ScenePiece& piece, int value)
{
    CoinSprite* coin = asPiece<CoinSprite>(GameUtil::madeInVisible(piece), "CoinSprite", piece.getFileName());
    if (coin)
    {
        // Written after asPiece has localised the coin, so the number is the last text put on the
        // label.
        coin->showValue(value);
    }
    return coin;
}

void CoinSprite::showValue(int value)
{
    if (m_pCountLabel)
    {
        m_pCountLabel->setString(std::to_string(value));
    }
}
