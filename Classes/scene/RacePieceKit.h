#pragma once

#include "base/RefPtr.h"
#include "scene/RaceEffects.h"
#include "scene/RacePieces.h"
#include "scenefile/ScenePiece.h"

#include <memory>
#include <vector>

/// What a race makes by the dozen, each scene file read once per race (by `readPieces`, or
/// else when first needed):
/// the pick-up and car-change effects, and the coins' figures. A coin figure taken off the
/// road waits in a pool for the next coin, which puts its own value and place on it. Each
/// race has a kit of its own, so nothing made in one race shows in the next.
class RacePieceKit
{
public:
    RacePieceKit();
    ~RacePieceKit();
    RacePieceKit(const RacePieceKit&) = delete;
    RacePieceKit& operator=(const RacePieceKit&) = delete;

    /// Reads the files of the coin, its effect and the fuel effect, and of the car change
    /// effect when `carChanges`, so the race's frames read none.
    void readPieces(bool carChanges);

    /// A new effect, playing; null (logged) when its file cannot be read as one.
    PickCoinEffectNode* makePickCoinEffect();
    PickGasEffectNode* makePickGasEffect();
    ChangeCarEffectNode* makeChangeCarEffect();

    /// A coin figure showing `value`: the last one handed back when there is one (off any
    /// parent), otherwise a new one; null (logged) when the coin's file cannot be read.
    CoinSprite* takeCoinFigure(int value);
    /// Keeps a figure the road no longer shows for the next coin; it must have no parent.
    void returnCoinFigure(CoinSprite* figure);
    size_t getPooledCoinFigureCount() const { return m_coinFigures.size(); }
    /// Coin figures made from the file so far (taken from the pool not counted).
    size_t getMadeCoinFigureCount() const;

private:
    template <class Effect> static Effect* make(std::unique_ptr<eng::ScenePiece>& piece);
    template <class Made> static eng::ScenePiece& pieceOf(std::unique_ptr<eng::ScenePiece>& piece);

    std::unique_ptr<eng::ScenePiece> m_pickCoin;
    std::unique_ptr<eng::ScenePiece> m_pickGas;
    std::unique_ptr<eng::ScenePiece> m_changeCar;
    std::unique_ptr<eng::ScenePiece> m_coin;
    std::vector<eng::RefPtr<CoinSprite>> m_coinFigures;
};
