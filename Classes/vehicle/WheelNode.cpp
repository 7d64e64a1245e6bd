/*
 * Collects a wheel's contacts as Box2D reports them and evaluates them once per update while the
 * race runs. The same update carries out a requested release, after which the node has no body and
 * further updates return at once.
 */
#include "vehicle/WheelNode.h"

#include "base/Log.h"
#include "vehicle/HeroCar.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

namespace
{

/// Objects a wheel stands on: the ground, bridges, trees and stones.
bool carriesWheel(int nodeType) { return nodeType >= kBodyNodeGround && nodeType <= kBodyNodeStone; }

} // namespace

WheelNode* WheelNode::create() { return eng::createAutoreleased<WheelNode>(); }

bool WheelNode::initWithRace(b2Body* wheel, HeroCarRace* race)
{
    if (!BodyNode::initWithBody(wheel, dynamic_cast<GameNode*>(race)))
        return false;
    m_pRace = race;
    m_reportContacts = kReportBegin | kReportEnd;
    m_preferredParent = 2;
    m_touchable = false;
    m_contacts.clear();
    m_inAir = true;
    m_touching = false;
    m_releaseFlag = false;
    m_released = false;
    return true;
}

void WheelNode::beginContact(b2Contact* contact) { m_contacts.beginContact(contact, m_body); }

void WheelNode::endContact(b2Contact* contact) { m_contacts.endContact(contact, m_body); }

void WheelNode::update(float dt)
{
    (void)dt;
    if (m_released || !m_pRace)
        return;
    // Outside a running race the flags keep their last values and a release request waits.
    if (m_pRace->getRaceState() != HeroCarRace::kRaceRunning)
        return;

    m_inAir = true;
    int met = 0;
    // Used slots need not be adjacent, so empty ones are skipped and the scan stops once
    // getCount() entries have been met.
    for (int i = 0; i < ContactTable::kCapacity && met < m_contacts.getCount(); ++i)
    {
        const ContactTable::Entry& entry = m_contacts.getEntry(i);
        if (!entry.other)
            continue;
        // Counted before the node is looked up, so a fixture without a node makes the wheel
        // touching but leaves it in the air.
        ++met;
        BodyNode* node = Box2dCompat::bodyNodeOf(entry.other);
        if (!node)
            continue;
        if (carriesWheel(node->getBodyNodeType()))
            m_inAir = false;
        node->touchedByHero();
    }
    m_touching = met > 0;

    if (m_releaseFlag && m_body)
    {
        // Unbinding comes first, so the body no longer leads back to this node while it waits to
        // be destroyed.
        Box2dCompat::setBodyNode(m_body, nullptr);
        m_pRace->removeB2Body(m_body);
        // The race destroys it after this frame; nothing here may touch it again.
        m_body = nullptr;
        m_contacts.clear();
        eng::log("wheelNode -- released");
        m_released = true;
    }
}

float WheelNode::getWheelRadius() const { return circleRadiusOf(m_body); }

float WheelNode::circleRadiusOf(const b2Body* body)
{
    // Box2D puts each new fixture at the head of the list, so this is the one created last. A null
    // body, as after a release, gives radius 0.
    const b2Fixture* first = body ? body->GetFixtureList() : nullptr;
    if (!first || first->GetType() != b2Shape::e_circle)
        return 0.0f;
    return first->GetShape()->m_radius;
}
