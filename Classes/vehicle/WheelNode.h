#pragma once

#include "world/BodyNode.h"
#include "world/ContactTable.h"

class HeroCarRace;

/// One wheel of the player's car: records what the wheel touches and, once per physics step
/// while the race runs, tells the car whether it is on the ground and reports the touched
/// objects. Touching only pickups and markers counts as being in the air.
class WheelNode : public BodyNode
{
public:
    static WheelNode* create();

    /// Binds the wheel body; false when the sprite cannot be set up.
    bool initWithRace(b2Body* wheel, HeroCarRace* race);

    int getBodyNodeType() const override { return kBodyNodeWheel; }
    void beginContact(b2Contact* contact) override;
    void endContact(b2Contact* contact) override;

    /// One physics step (the car calls it at 60 per second).
    void update(float dt) override;

    /// The radius (m) of the wheel body's first fixture, a circle; 0 otherwise.
    float getWheelRadius() const;
    static float circleRadiusOf(const b2Body* body);

    bool isInAir() const { return m_inAir; }
    /// Something was met in the last running step.
    bool isTouching() const { return m_touching; }
    /// The wheel removes its body on its next running step.
    void setReleaseFlag(bool release) { m_releaseFlag = release; }
    bool getReleaseFlag() const { return m_releaseFlag; }
    bool isReleased() const { return m_released; }
    const ContactTable& getContacts() const { return m_contacts; }

private:
    HeroCarRace* m_pRace = nullptr; // the race owns the car, the car owns the wheel
    ContactTable m_contacts;
    bool m_inAir = true;
    bool m_touching = false;
    bool m_releaseFlag = false;
    bool m_released = false;
};
