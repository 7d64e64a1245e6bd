#pragma once

#include "base/Geometry.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include <string>

class b2Shape;
class BodyNode;
class GameNode;
namespace eng
{
class Sprite;
}

/// What bridges and stones share: how they find the race's theme and watch list, the solid
/// fixtures they are made of, and their sprites that follow a body.
class ObstacleKit
{
public:
    /// Obstacles schedule their per-frame update with this priority (after the race's step).
    static constexpr int kUpdatePriority = 10;

    /// The race's theme folder ("country"); "" on a scene that is not a race.
    static std::string themeOf(GameNode* game);
    /// Puts `node` on the race's watch list at `position` (points), so it goes once the car is
    /// far past it and at the race's end; nothing on a scene that is not a race.
    static void watch(GameNode* game, BodyNode* node, const eng::Vec2& position);

    /// A dynamic body that may sleep, awake and switched on, gravity scale 1.
    static b2BodyDef dynamicBodyDef(const b2Vec2& position, float angle);

    /// A sprite of `picture` added to the race layer of `game` at z-order `z`; null (logged by
    /// the texture cache) when the picture cannot be read.
    static eng::Sprite* addSprite(GameNode* game, const std::string& picture, int z);
    /// Places `sprite` on `body` (points) and turns it with it.
    static void follow(eng::Sprite* sprite, const b2Body* body);
    /// Takes `sprite` off the race layer unless that layer is going itself.
    static void removeSprite(eng::Sprite* sprite);

    /// `value` when it is a finite number within [low, high]; else `fallback`, and `what`
    /// (with the bad value) is logged under `owner`.
    static float mended(float value, float low, float high, float fallback, const char* owner, const char* what);
};
