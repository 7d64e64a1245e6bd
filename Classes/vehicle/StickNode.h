#pragma once

#include "world/BodyNode.h"
#include "world/ContactTable.h"

#include <vector>

class b2Joint;
class HeroCarRace;

/// The driver's neck and head: the crash sensor of the player's car. A hard touch (after the
/// solver) with the ground, a bridge or a stone below the car crashes the car once; when the
/// race then ends the driver goes limp (softer welds, the extra neck joints released).
/// Trees and hanging rocks never crash the driver.
class StickNode : public BodyNode
{
public:
    /// Spring frequency (Hz) of the driver's welds after a crash.
    static constexpr float kLimpFrequency = 2.0f;

    static StickNode* create();

    /// Binds the "stick" body. `weld` is the model's "stickJoint1", `joints` the model's
    /// joint list (its welds are kept) and `extraStickJoints` its other "stickJoint" joints (copies are kept);
    /// `carBody` the car's main body (a stone higher than it never crashes the driver).
    bool initWithRace(b2Body* stick, b2Joint* weld, const std::vector<b2Joint*>& joints,
                      const std::vector<b2Joint*>& extraStickJoints, b2Body* carBody, HeroCarRace* race);

    void beginContact(b2Contact* contact) override;
    void endContact(b2Contact* contact) override;
    /// Inside the step: only marks the hit.
    void postSolveContact(b2Contact* contact, const b2ContactImpulse* impulse) override;

    /// One physics step (the car calls it at 60 per second): acts on a hit, goes limp once
    /// the race is ending.
    void update(float dt) override;

    bool isHit() const { return m_hit; }
    bool isCrashed() const { return m_crashed; }
    bool areJointsPending() const { return m_jointsPending; }
    b2Joint* getWeldJoint() const { return m_weld; }
    const std::vector<b2Joint*>& getExtraStickJoints() const { return m_extraStickJoints; }

private:
    void goLimp();

    HeroCarRace* m_pRace = nullptr; // the race owns the car, the car owns the stick
    ContactTable m_contacts;
    bool m_hit = false;
    bool m_crashed = false;
    bool m_jointsPending = false;
    b2Joint* m_weld = nullptr;
    std::vector<b2Joint*> m_joints; ///< the model's welds
    std::vector<b2Joint*> m_extraStickJoints;
    b2Body* m_carBody = nullptr;
};
