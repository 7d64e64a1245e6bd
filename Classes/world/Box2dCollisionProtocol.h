#pragma once

class b2Contact;
struct b2ContactImpulse;
struct b2Manifold;

/// What a level object hears of the physics contacts of its body. The world's contact
/// listener calls these inside the physics step, only for the callbacks the object asked
/// for (BodyNode::getReportContacts). They must not create or destroy bodies or joints:
/// record facts, or queue removals with the race scene. Each does nothing by default.
class Box2dCollisionProtocol
{
public:
    virtual ~Box2dCollisionProtocol() = default;

    virtual void beginContact(b2Contact* contact) { (void)contact; }
    virtual void endContact(b2Contact* contact) { (void)contact; }
    virtual void preSolveContact(b2Contact* contact, const b2Manifold* oldManifold)
    {
        (void)contact;
        (void)oldManifold;
    }
    virtual void postSolveContact(b2Contact* contact, const b2ContactImpulse* impulse)
    {
        (void)contact;
        (void)impulse;
    }
};
