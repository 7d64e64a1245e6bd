#pragma once

#include "base/RefPtr.h"
#include "world/BodyNode.h"

class PickupRace;

/// A car-change station of a challenge map: a tall static sensor across the road. The
/// first touch while the race runs switches it off and asks the race scene to go on with
/// the next car; touches at other times do nothing.
class StationNode : public BodyNode
{
public:
    static constexpr const char* kPicture = "station.png";
    static constexpr int kPictureZ = -10;
    /// The sensor box, metres (half-extents and shape radius).
    static constexpr float kSensorHalfWidth = 0.2f;
    static constexpr float kSensorHalfHeight = 30.0f;
    static constexpr float kSensorRadius = 0.01f;

    /// The marker set-up and the picture in the race layer. False without a body or a race
    /// scene that takes pickups.
    bool initWithBody(b2Body* body, GameNode* game) override;
    /// "value", kept only.
    void setParameters(const BodyNodeParameters& parameters) override;
    void touchedByHero() override;

    int getStationValue() const { return m_nValue; }
    eng::Node* getStationSprite() const { return m_pStationSprite.get(); }

private:
    PickupRace* m_pRace = nullptr;
    int m_nValue = -1;
    eng::RefPtr<eng::Node> m_pStationSprite;
};
