#include "scene/RacePieceKit.h"

RacePieceKit::RacePieceKit() = default;

RacePieceKit::~RacePieceKit() = default;

template <class Effect> Effect* RacePieceKit::make(std::unique_ptr<eng::ScenePiece>& piece)
{
    if (!piece)
        piece = Effect::newPiece();
    return Effect::node(*piece);
}

PickCoinEffectNode* RacePieceKit::makePickCoinEffect() { return make<PickCoinEffectNode>(m_pickCoin); }

PickGasEffectNode* RacePieceKit::makePickGasEffect() { return make<PickGasEffectNode>(m_pickGas); }

ChangeCarEffectNode* RacePieceKit::makeChangeCarEffect() { return make<ChangeCarEffectNode>(m_changeCar); }

CoinSprite* RacePieceKit::takeCoinFigure(int value)
{
    if (m_coinFigures.empty())
    {
        if (!m_coin)
            m_coin = CoinSprite::newPiece();
        return CoinSprite::node(*m_coin, value);
    }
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

size_t RacePieceKit::getMadeCoinFigureCount() const { return m_coin ? m_coin->getMadeCount() : 0; }
