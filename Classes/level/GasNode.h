#pragma once

#include "base/RefPtr.h"
#include "level/BonusNode.h"

/// A fuel can: taking it fills the car's tank by its value (never over the tank size).
/// Made from the level ("gas", parameter "value") or by the endless generator. Its picture
/// stands in the race layer apart from the node and goes with it.
class GasNode : public BonusNode
{
public:
    static constexpr const char* kPicture = "power.png";
    /// Z-order of the picture in the race layer.
    static constexpr int kPictureZ = 100;
    /// Fuel a can without a value gives.
    static constexpr int kDefaultGasValue = 100;

    ~GasNode() override;

    /// The sensor set-up, then the picture in the race layer.
    bool initWithBody(b2Body* body, GameNode* game) override;
    /// "respawnTime", then "value" (fuel).
    void setParameters(const BodyNodeParameters& parameters) override;
    /// Always taken away, with its picture.
    void startDisappear(bool removed) override;
    /// Adds the value to the car's fuel through the race scene, once.
    void touchedByHero() override;
    int getBodyNodeType() const override { return kBodyNodeGas; }

    int getGasValue() const { return m_nGasValue; }
    void setGasValue(int value) { m_nGasValue = value; }
    eng::Node* getGasSprite() const { return m_pGasSprite.get(); }

private:
    void removeSprite();

    int m_nGasValue = kDefaultGasValue;
    eng::RefPtr<eng::Node> m_pGasSprite;
};
