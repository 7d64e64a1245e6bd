/*
 * Gives a stone's body a random shape from the shape cache, or a plain ball when none can be had,
 * and a picture that each update moves along with the body. The shape name ties the two together:
 * it picks the fixtures and the image file, and when it is empty there is no picture. The ways out
 * of play share removeSprite(), which drops the picture separately from the body.
 */
#include "level/StoneNode.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "level/BonusNode.h"
#include "level/ObstacleKit.h"
#include "level/StoneShapeCache.h"
#include "node/Sprite.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <box2d/box2d.h>

#include <algorithm>

StoneNode::~StoneNode()
{
    removeSprite();
    // The scene unbinds every body before its world goes, so a body still here is live.
    if (m_body)
    {
        // Unbound first because DestroyBody ends the body's contacts, and a contact listener
        // called then must not reach a node that is being destroyed.
        Box2dCompat::setBodyNode(m_body, nullptr);
        m_body->GetWorld()->DestroyBody(m_body);
        m_body = nullptr;
    }
}

void StoneNode::update(float dt)
{
    (void)dt;
    ObstacleKit::follow(m_pSprite.get(), m_body);
}

void StoneNode::setParameters(const BodyNodeParameters& parameters)
{
    PickupKit::readInt(parameters, "value", m_nValue);
}

bool StoneNode::initWithBody(b2Body* body, GameNode* game)
{
    if (!body || !game || !BodyNode::initWithBody(body, game))
        return false;
    setReportContacts(0);
    setPreferredParent(2);
    setTouchable(false);
    m_properties = 0; // the picture follows the body, not this node
    destroyAllFixturesFromBody(body);

    const StoneShapeCache* shapes = StoneShapeCache::getInstance();
    const std::vector<std::string>& names = shapes->getBodyNames();
    if (!names.empty())
    {
        // The integer draw truncates and never reaches its upper bound: draw over one more
        // so every shape has the same chance.
        const int count = static_cast<int>(names.size());
        m_shapeName = names[static_cast<size_t>(std::clamp(GameUtil::randomNumber(0, count), 0, count - 1))];
    }
    if (m_shapeName.empty() || !shapes->addFixturesToBody(body, m_shapeName))
    {
        eng::log("StoneNode: no stone shape%s; the stone is a ball", m_shapeName.empty() ? "s loaded" : "");
        // Cleared also when the cache refused the name, so that the picture step below is skipped
        // for a ball.
        m_shapeName.clear();
        b2CircleShape circle;
        circle.m_radius = kFallbackRadius;
        const b2FixtureDef def = Box2dCompat::solidFixture(&circle, kFriction, 0, kDensity);
        body->CreateFixture(&def);
    }
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
    {
        f->SetFriction(kFriction);
        f->SetDensity(kDensity);
    }
    // Box2D does not update a body's mass when a fixture's density is set, so it is worked out
    // again here.
    body->ResetMassData();

    if (!m_shapeName.empty())
    {
        m_pSprite = ObstacleKit::addSprite(game, ObstacleKit::themeOf(game) + "/" + m_shapeName + ".png", kSpriteZ);
        if (m_pSprite)
        {
            m_pSprite->setAnchorPoint(shapes->anchorPointForShape(m_shapeName));
            m_pSprite->setScale(1.0f);
            ObstacleKit::follow(m_pSprite.get(), body);
        }
    }
    m_activePosition = Box2dCompat::toPoints(body->GetPosition());
    ObstacleKit::watch(game, this, m_activePosition);
    scheduleUpdateWithPriority(ObstacleKit::kUpdatePriority);
    return true;
}

void StoneNode::removeSprite()
{
    ObstacleKit::removeSprite(m_pSprite.get());
    m_pSprite.reset();
}

void StoneNode::startDisappear(bool removed)
{
    removeSprite();
    unscheduleUpdate();
    // Leaving the parent may drop the last reference to this node, so no member may be used after
    // it.
    if (removed)
        removeFromParentAndCleanup(true);
    else
        setVisible(false);
}

void StoneNode::removeBodyNode()
{
    removeSprite();
    if (m_body)
        m_game->removeB2Body(m_body);
}
