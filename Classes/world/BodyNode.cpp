/*
 * Ties a sprite and a physics body to each other and supplies neutral defaults for the hooks that
 * level objects override.
 */
#include "world/BodyNode.h"

#include "world/Box2dCompat.h"

BodyNode::~BodyNode()
{
    // The body is unbound only if it still points here, so a node bound to it later keeps its
    // link. m_body must already be null if the body was destroyed.
    if (m_body && Box2dCompat::bodyNodeOf(m_body) == this)
        Box2dCompat::setBodyNode(m_body, nullptr);
}

bool BodyNode::initWithBody(b2Body* body, GameNode* game)
{
    if (!eng::Sprite::init())
        return false;
    m_reportContacts = 0;
    m_body = body;
    m_touchable = false;
    Box2dCompat::setBodyNode(body, this);
    m_game = game;
    m_preferredParent = 3;
    m_properties = kPropertyFollowBody;
    return true;
}

void BodyNode::setParameters(const BodyNodeParameters& parameters) { (void)parameters; }

void BodyNode::startDisappear(bool removed) { (void)removed; }

void BodyNode::touchedByHero() {}

int BodyNode::getBodyNodeType() const { return kBodyNodeDefault; }

void BodyNode::setActive(bool active) { (void)active; }

bool BodyNode::getActiveFlag() const { return true; }

eng::Vec2 BodyNode::getActiveNeedPosition() const { return {}; }

void BodyNode::removeBodyNode() {}

void BodyNode::destroyAllFixturesFromBody(b2Body* body)
{
    b2Fixture* fixture = body->GetFixtureList();
    while (fixture)
    {
        // Read before DestroyFixture, which frees the fixture and its link to the next.
        b2Fixture* next = fixture->GetNext();
        body->DestroyFixture(fixture);
        fixture = next;
    }
}
