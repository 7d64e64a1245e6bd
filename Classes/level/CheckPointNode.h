#pragma once

#include "level/BonusNode.h"

/// A distance sign of an endless map: a tall sensor across the road that pays its value in
/// experience when the car passes it on new ground (at or beyond the player's best distance
/// on the map) and the player is below the top level. Made only by the endless generator,
/// which sets the value before binding the body.
class CheckPointNode : public BonusNode
{
public:
    /// Z-order of the milestone sign in the race layer.
    static constexpr int kSignZ = -10;

    /// The sensor set-up (the body turned upright), then the milestone sign showing the
    /// metres from the car's start, handed to the race scene's checkpoint picture list.
    bool initWithBody(b2Body* body, GameNode* game) override;
    /// Taken once; pays experience as above.
    void touchedByHero() override;
    int getBodyNodeType() const override { return kBodyNodeCheckPoint; }

    int getCheckPointValue() const { return m_nCheckPointValue; }
    void setCheckPointValue(int value) { m_nCheckPointValue = value; }
    /// Metres from the car's start, as the sign shows it.
    int getSignDistance() const { return m_nSignDistance; }

    /// Whether the player's level, from the saved total experience, is below the top one.
    static bool isPlayerBelowMaxLevel();

private:
    int m_nCheckPointValue = 1;
    int m_nSignDistance = 0;
    float m_fStartX = 0.0f;
};
