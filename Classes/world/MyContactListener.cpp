/*
 * Passes the world's contact callbacks on to the level objects bound to the two touching bodies.
 * The four overrides differ in the report bit they test and the method they call; dispatch does
 * the shared lookup and filtering.
 */
#include "world/MyContactListener.h"

#include "world/BodyNode.h"
#include "world/Box2dCompat.h"

namespace
{

// Runs `call` on the objects whose report mask contains `reportBit`. If both bodies are bound to
// the same object, it is called twice for one contact.
template <class Call>
void dispatch(b2Contact* contact, int reportBit, Call call)
{
    BodyNode* nodeA = Box2dCompat::bodyNodeOf(contact->GetFixtureA());
    BodyNode* nodeB = Box2dCompat::bodyNodeOf(contact->GetFixtureB());
    for (BodyNode* node : {nodeA, nodeB})
    {
        if (node && (node->getReportContacts() & reportBit))
            call(node);
    }
}

} // namespace

void MyContactListener::BeginContact(b2Contact* contact)
{
    dispatch(contact, kReportBegin, [contact](BodyNode* node) { node->beginContact(contact); });
}

void MyContactListener::EndContact(b2Contact* contact)
{
    dispatch(contact, kReportEnd, [contact](BodyNode* node) { node->endContact(contact); });
}

void MyContactListener::PreSolve(b2Contact* contact, const b2Manifold* oldManifold)
{
    dispatch(contact, kReportPreSolve,
             [contact, oldManifold](BodyNode* node) { node->preSolveContact(contact, oldManifold); });
}

void MyContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    dispatch(contact, kReportPostSolve,
             [contact, impulse](BodyNode* node) { node->postSolveContact(contact, impulse); });
}
