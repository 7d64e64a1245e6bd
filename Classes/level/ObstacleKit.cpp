/*
 * Joins obstacles to the race scene and to their pictures: both race lookups go through
 * ObstacleRace::of, so on another scene they yield an empty theme or do nothing. Sprites and
 * bodies stay separate objects, so a sprite keeps its place on a moving body only while its owner
 * goes on calling follow.
 */
#include "level/ObstacleKit.h"

#include "base/Log.h"
#include "level/BonusNode.h"
#include "level/ObstacleRace.h"
#include "node/Sprite.h"
#include "world/BodyNode.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <cmath>

std::string ObstacleKit::themeOf(GameNode* game)
{
    const ObstacleRace* race = ObstacleRace::of(game);
    return race ? race->getThemeFolder() : std::string();
}

void ObstacleKit::watch(GameNode* game, BodyNode* node, const eng::Vec2& position)
{
    if (ObstacleRace* race = ObstacleRace::of(game))
        race->addWatchNode(node, position);
}

b2BodyDef ObstacleKit::dynamicBodyDef(const b2Vec2& position, float angle)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = position;
    def.angle = angle;
    def.allowSleep = true;
    def.awake = true;
    def.enabled = true;
    def.gravityScale = 1.0f;
    return def;
}

eng::Sprite* ObstacleKit::addSprite(GameNode* game, const std::string& picture, int z)
{
    eng::Sprite* sprite = eng::Sprite::create(picture);
    if (!sprite)
        return nullptr;
    sprite->setVisible(true);
    game->addBodyNode(sprite, z);
    return sprite;
}

void ObstacleKit::follow(eng::Sprite* sprite, const b2Body* body)
{
    if (!sprite || !body)
        return;
    sprite->setPosition(Box2dCompat::toPoints(body->GetPosition()));
    sprite->setRotation(Box2dCompat::spriteRotation(body->GetAngle()));
}

void ObstacleKit::removeSprite(eng::Sprite* sprite) { PickupKit::removeFromRaceLayer(sprite); }

float ObstacleKit::mended(float value, float low, float high, float fallback, const char* owner, const char* what)
{
    // Both ends count as in range: with [0, 1] a value of 1 passes and 1.5 gives the fallback. The
    // fallback is returned as it stands, without a test against the range, so the caller must pass
    // a usable one.
    if (std::isfinite(value) && value >= low && value <= high)
        return value;
    eng::log("%s: %s %g is out of [%g, %g]; %g is used", owner, what, static_cast<double>(value),
             static_cast<double>(low), static_cast<double>(high), static_cast<double>(fallback));
    return fallback;
}
