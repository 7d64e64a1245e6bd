#pragma once

#include "base/RefPtr.h"
#include "world/BodyNode.h"

#include <string>

namespace eng
{
class Sprite;
}

/// A loose stone: a dynamic body that takes one of the stone shapes at random (the shape
/// cache's names, equal chances) and its picture from the race's theme. Made by the terrain
/// and the endless generator near the car, never from a level file's object list: a level's
/// stone marker only gives the terrain a position.
class StoneNode : public BodyNode
{
public:
    static constexpr float kFriction = 1.0f;
    static constexpr float kDensity = 1.5f;
    static constexpr int kSpriteZ = -10;
    /// Without any stone shape the stone is a ball of this radius (metres).
    static constexpr float kFallbackRadius = 0.25f;

    ~StoneNode() override;
    void update(float dt) override;
    /// Replaces the body's placeholder by a random stone shape (friction 1, density 1.5),
    /// adds the picture to the race layer and the stone to the race's watch list.
    bool initWithBody(b2Body* body, GameNode* game) override;
    /// "value", an integer.
    void setParameters(const BodyNodeParameters& parameters) override;
    /// The body is gone: the picture goes, and the node with it.
    void startDisappear(bool removed) override;
    void touchedByHero() override {}
    int getBodyNodeType() const override { return kBodyNodeStone; }
    /// Where the stone was made, points.
    eng::Vec2 getActiveNeedPosition() const override { return m_activePosition; }
    /// Has the race remove the body and takes the picture away.
    void removeBodyNode() override;

    int getValue() const { return m_nValue; }
    const std::string& getShapeName() const { return m_shapeName; }
    eng::Sprite* getSprite() const { return m_pSprite.get(); }

private:
    void removeSprite();

    int m_nValue = 1;
    std::string m_shapeName;
    eng::RefPtr<eng::Sprite> m_pSprite;
    eng::Vec2 m_activePosition;
};
