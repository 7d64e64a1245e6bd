/*
 * Makes the race's coins and short effects from scene files that are read once and kept. Every
 * maker goes through pieceOf, which fills its slot on first use, so readPieces merely does that
 * work early. Coin figures also circulate: returnCoinFigure stores one without a parent and
 * takeCoinFigure hands out the last stored before making another.
 */
#include "scene/RacePieceKit.h"

RacePieceKit::RacePieceKit() = default;

RacePieceKit::~RacePieceKit() = default;

template <class Made> eng::ScenePiece& RacePieceKit::pieceOf(std::unique_ptr<eng::ScenePiece>& piece)
{
    if (!piece)
        piece = Made::newPiece();
    return *piece;
}

template <class Effect> Effect* RacePieceKit::make(std::unique_ptr<eng::ScenePiece>& piece)
{
    return Effect::node(pieceOf<Effect>(piece));
}

void RacePieceKit::readPieces(bool carChanges)
{
    pieceOf<CoinSprite>(m_coin);
    pieceOf<PickCoinEffectNode>(m_pickCoin);
    pieceOf<PickGasEffectNode>(m_pickGas);
    if (carChanges)
        pieceOf<ChangeCarEffectNode>(m_changeCar);
}

PickCoinEffectNode* RacePieceKit::makePickCoinEffect() { return make<PickCoinEffectNode>(m_pickCoin); }

PickGasEffectNode* RacePieceKit::makePickGasEffect() { return make<PickGasEffectNode>(m_pickGas); }

ChangeCarEffectNode* RacePieceKit::makeChangeCarEffect() { return make<ChangeCarEffectNode>(m_changeCar); }

CoinSprite* RacePieceKit::takeCoinFigure(int value)
{
    if (m_coinFigures.empty())
    {
        return CoinSprite::node(pieceOf<CoinSprite>(m_coin), value);
    }
    // Held here before the pool entry is popped, since that entry may be the figure's last
    // reference.
    eng::RefPtr<CoinSprite> figure = m_coinFigures.back();
    m_coinFigures.pop_back();
    figure->showValue(value);
    // Back in the release pool, as a new figure would be: the caller's parent keeps it.
    figure->retain();
    figure->autorelease();
    return figure.get();
}

void RacePieceKit::returnCoinFigure(CoinSprite* figure)
{
    if (figure && !figure->getParent())
        m_coinFigures.emplace_back(figure);
}

// The count is 0 while the coin's file has not been read.
size_t RacePieceKit::getMadeCoinFigureCount() const { return m_coin ? m_coin->getMadeCount() : 0; }
