/*
 * Tracks touching fixture pairs in a fixed table, where a non-null `other` marks a used entry and
 * m_count says how many there are. A begin callback fills the first hole and an end callback opens
 * one, so used entries need not be contiguous. reportTouches therefore scans past holes until it
 * has met m_count entries.
 */
#include "world/ContactTable.h"

#include "world/BodyNode.h"
#include "world/Box2dCompat.h"

bool ContactTable::beginContact(b2Contact* contact, const b2Body* ownBody)
{
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    const bool ownIsA = fixtureA->GetBody() == ownBody;

    for (Entry& entry : m_entries)
    {
        if (entry.other)
            continue;
        b2WorldManifold manifold;
        contact->GetWorldManifold(&manifold);
        entry.own = ownIsA ? fixtureA : fixtureB;
        entry.other = ownIsA ? fixtureB : fixtureA;
        // Box2D's world normal points from fixture A to B, so it is flipped when this part is A.
        entry.normal = ownIsA ? -manifold.normal : manifold.normal;
        entry.spare.SetZero();
        entry.active = 1;
        ++m_count;
        return true;
    }
    return false;
}

bool ContactTable::endContact(b2Contact* contact, const b2Body* ownBody)
{
    b2Fixture* other = contact->GetFixtureA()->GetBody() == ownBody ? contact->GetFixtureB() : contact->GetFixtureA();
    for (Entry& entry : m_entries)
    {
        if (entry.other == other)
        {
            // The other fields keep their old values, so read them only while `other` is set.
            entry.other = nullptr;
            --m_count;
            return true;
        }
    }
    return false;
}

void ContactTable::reportTouches() const
{
    int met = 0;
    for (const Entry& entry : m_entries)
    {
        if (met >= m_count)
            break;
        if (!entry.other)
            continue;
        ++met;
        if (BodyNode* node = Box2dCompat::bodyNodeOf(entry.other))
            node->touchedByHero();
    }
}

void ContactTable::clear()
{
    m_entries.fill(Entry{});
    m_count = 0;
}
