#pragma once

#include <box2d/box2d.h>

/// The race world's contact listener: hands each physics contact callback to the level
/// objects of both bodies, fixture A's object first, each only when it asked for that
/// callback (BodyNode::getReportContacts). Bodies without an object take part silently.
/// It never disables a contact.
class MyContactListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;
};
