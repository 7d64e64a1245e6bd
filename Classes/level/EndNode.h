#pragma once

#include "base/RefPtr.h"
#include "world/BodyNode.h"

class PickupRace;

/// The finish line of a challenge map: a small static sensor whose touch, while the race
/// runs, finishes the race. It tells the race scene where it stands and puts up the finish
/// board a little before itself. It keeps its body and is re-armed after every touch.
class EndNode : public BodyNode
{
public:
    static constexpr float kSensorRadius = 0.1f;
    /// The finish board stands this far before the finish, metres.
    static constexpr float kSignOffsetX = 1.2f;
    static constexpr int kSignZ = -10;

    /// The marker set-up, the finish position, the finish board. False without a body or a race
    /// scene that takes pickups.
    bool initWithBody(b2Body* body, GameNode* game) override;
    /// Finishes the race while it runs; the body is switched off and on again meanwhile.
    void touchedByHero() override;

    eng::Node* getFinishSign() const { return m_pFinishSign.get(); }

private:
    PickupRace* m_pRace = nullptr;
    eng::RefPtr<eng::Node> m_pFinishSign;
};
