/*
 * Turns a hard contact of the driver's body into one crash and, later, a limp driver. Box2D calls
 * postSolveContact inside the world step, when joints must not be destroyed, so it only sets
 * m_hit; update, which has to run between steps, does the rest. The state moves one way: m_hit,
 * then m_crashed with m_jointsPending, then goLimp once the race is ending.
 */
#include "vehicle/StickNode.h"

#include "base/Log.h"
#include "vehicle/HeroCar.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{

/// What a weld's damping ratio was, from the stiffness and damping the library keeps
/// (the inverse of b2AngularStiffness); 0 for a rigid weld.
float weldDampingRatio(b2WeldJoint* weld)
{
    const float stiffness = weld->GetStiffness();
    // Written as a negated test so that NaN also returns 0.
    if (!(stiffness > 0.0f))
        return 0.0f;
    const float inertiaA = weld->GetBodyA()->GetInertia();
    const float inertiaB = weld->GetBodyB()->GetInertia();
    // A weld turns two bodies against each other, so their inertias combine into a reduced one: 2
    // and 6 give 12 / 8 = 1.5. A body with inertia 0 drops out and the other's value is used
    // alone.
    float inertia = inertiaB;
    if (inertiaA > 0.0f && inertiaB > 0.0f)
        inertia = inertiaA * inertiaB / (inertiaA + inertiaB);
    else if (inertiaA > 0.0f)
        inertia = inertiaA;
    if (!(inertia > 0.0f))
        return 0.0f;
    // From k = I·w² and c = 2·ratio·w·I: stiffness 100, inertia 1 and damping 10 give 10 / (2·10)
    // = 0.5.
    return weld->GetDamping() / (2.0f * std::sqrt(stiffness * inertia));
}

void softenWeld(b2Joint* joint, float frequencyHz)
{
    if (!joint || joint->GetType() != e_weldJoint)
        return;
    auto* weld = static_cast<b2WeldJoint*>(joint);
    Box2dCompat::setWeldSpring(weld, frequencyHz, weldDampingRatio(weld));
}

/// Objects that crash the driver: the ground, bridges and stones.
bool isHard(int nodeType)
{
    return nodeType == kBodyNodeGround || nodeType == kBodyNodeBridge || nodeType == kBodyNodeBridge2 ||
           nodeType == kBodyNodeStone;
}

} // namespace

StickNode* StickNode::create() { return eng::createAutoreleased<StickNode>(); }

bool StickNode::initWithRace(b2Body* stick, b2Joint* weld, const std::vector<b2Joint*>& joints,
                             const std::vector<b2Joint*>& extraStickJoints, b2Body* carBody, HeroCarRace* race)
{
    if (!BodyNode::initWithBody(stick, dynamic_cast<GameNode*>(race)))
        return false;
    m_pRace = race;
    m_reportContacts = kReportBegin | kReportEnd | kReportPostSolve;
    m_preferredParent = 2;
    m_touchable = false;
    m_contacts.clear();
    m_hit = false;
    m_crashed = false;
    m_jointsPending = false;
    m_weld = weld;
    // Only the welds are ever touched again; wheel joints go with their wheels on release.
    m_joints.clear();
    std::copy_if(joints.begin(), joints.end(), std::back_inserter(m_joints),
                 [](const b2Joint* joint) { return joint && joint->GetType() == e_weldJoint; });
    m_extraStickJoints = extraStickJoints;
    m_carBody = carBody;
    return true;
}

void StickNode::beginContact(b2Contact* contact) { m_contacts.beginContact(contact, m_body); }

void StickNode::endContact(b2Contact* contact) { m_contacts.endContact(contact, m_body); }

void StickNode::postSolveContact(b2Contact* contact, const b2ContactImpulse* impulse)
{
    (void)impulse;
    if (m_hit || m_crashed || !m_body || !contact->IsTouching())
        return;
    b2Fixture* other =
        contact->GetFixtureA()->GetBody() == m_body ? contact->GetFixtureB() : contact->GetFixtureA();
    BodyNode* node = Box2dCompat::bodyNodeOf(other);
    if (!node || !isHard(node->getBodyNodeType()))
        return;
    if (node->getBodyNodeType() == kBodyNodeStone && m_carBody)
    {
        const float carY = m_carBody->GetPosition().y;
        // Body origins are compared, and either one above the chassis is enough to ignore the
        // stone. With the chassis at 5, a stone at 4 and the stick at 5.5 cause no crash; both
        // must be at 5 or lower, as under an overturned car.
        if (other->GetBody()->GetPosition().y > carY || m_body->GetPosition().y > carY)
        {
            eng::log("StickNode::postSolveContact -- stonePos.y > carBodyPos.y -- info");
            return;
        }
    }
    m_hit = true;
}

void StickNode::update(float dt)
{
    (void)dt;
    if (!m_pRace)
        return;
    if (m_hit && !m_crashed)
    {
        m_pRace->setHeadHitFlag(true);
        if (m_pRace->getRaceState() == HeroCarRace::kRaceRunning)
            m_pRace->carDie();
        m_hit = false;
        m_crashed = true;
        m_jointsPending = true;
    }
    // Not an else branch, so a race that is already ending is served in the same call as the hit.
    if (m_jointsPending && m_pRace->getRaceState() == HeroCarRace::kRaceEnding)
    {
        m_jointsPending = false;
        goLimp();
    }
}

void StickNode::goLimp()
{
    softenWeld(m_weld, kLimpFrequency);
    for (b2Joint* joint : m_joints)
        softenWeld(joint, kLimpFrequency);
    if (m_extraStickJoints.size() >= 2)
    {
        b2World* world = m_pRace->getWorld();
        for (b2Joint* joint : m_extraStickJoints)
        {
            // A weld among the extra joints is in m_joints too, so its pointer must go before
            // DestroyJoint frees it.
            m_joints.erase(std::remove(m_joints.begin(), m_joints.end(), joint), m_joints.end());
            if (world)
                world->DestroyJoint(joint);
        }
    }
    // A single extra joint stays in the world and is only dropped from the list.
    m_extraStickJoints.clear();
}
