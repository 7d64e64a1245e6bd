#pragma once

#include "base/RefPtr.h"
#include "level/BonusNode.h"

/// A coin: taking it adds its value to the race's coins. Made from the level ("coin",
/// parameter "value"), by the terrain's coin streaming (`createWithValue`) or by the endless
/// generator. Its figure stands in the race layer apart from the node and goes with it.
class CoinNode : public BonusNode
{
public:
    /// Z-order of the coin figure in the race layer.
    static constexpr int kFigureZ = 10;

    /// A new, auto-released coin worth `value`, not yet bound to a body (the terrain's maker).
    static CoinNode* createWithValue(int value);
    ~CoinNode() override;

    /// The sensor set-up, then the coin figure in the race layer and the coin on the race
    /// scene's coin list.
    bool initWithBody(b2Body* body, GameNode* game) override;
    /// "respawnTime", then "value" (coins).
    void setParameters(const BodyNodeParameters& parameters) override;
    /// Always taken away, with its figure.
    void startDisappear(bool removed) override;
    /// Pays the value into the race's coins and tells the scene, once.
    void touchedByHero() override;
    /// Has the race scene remove the body (far behind the car).
    void removeBodyNode() override;

    int getCoinValue() const { return m_nCoinValue; }
    void setCoinValue(int value) { m_nCoinValue = value; }
    /// Where the coin stands, points in the race layer.
    const eng::Vec2& getCoinPosition() const { return m_position; }
    eng::Node* getCoinFigure() const { return m_pCoinFigure.get(); }

private:
    /// Takes the figure off the race layer; `reuse` hands it back to the race for another coin.
    void removeFigure(bool reuse = false);

    int m_nCoinValue = 0;
    eng::Vec2 m_position;
    eng::RefPtr<eng::Node> m_pCoinFigure;
};
