#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "node/Layer.h"
#include "node/Sprite.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneHooks.h"
#include "scenefile/SceneValue.h"

#include <map>
#include <string>
#include <vector>

/// What the background needs of the race it lies behind. The race scene implements it.
class BackGroundRace
{
public:
    /// The race state that moves the background.
    static constexpr int kRacing = 1;

    virtual ~BackGroundRace() = default;
    /// 0 paused, 1 racing, 3 ending, 4 over.
    virtual int getRaceState() const = 0;
    /// The player's car's smoothed position, drawing units.
    virtual eng::Vec2 getSmoothCarPosition() const = 0;
};

/// The parallax background of a race, loaded from the map theme's scene file. The file binds
/// its pieces to the layer as members and gives each a rule as a custom property of the
/// layer under the member's name:
/// - a name containing "hill", value a number f: the member is a sprite whose texture
///   repeats and scrolls by f times the car's x under a window the width of the screen;
/// - any other name, value "a;b;c": the member follows the car's x by factor a, drifts b
///   points per second and wraps round the screen with margin c (a missing number is 0).
/// A property whose name binds no member does nothing. The race scene calls `update` every
/// frame; the layer does not schedule itself.
class BackGroundLayer : public eng::Layer, public eng::MemberAssigner
{
public:
    static BackGroundLayer* create();
    /// Loads `sceneFile` (root class "BackGroundLayer") for `race`, placed at the origin;
    /// null when the file cannot be read.
    static BackGroundLayer* node(BackGroundRace* race, const std::string& sceneFile);

    /// Sets repeat wrapping and linear filtering on the hill textures, then localises the
    /// layer's texts.
    void onEnter() override;
    /// Moves the pieces by what the car did since the last racing frame; nothing while the
    /// race is not racing.
    void update(float dt) override;

    void setRace(BackGroundRace* race) { m_pRace = race; }

    /// Member bindings on this layer, first binding of a name wins.
    bool onAssignCCBMemberVariable(eng::Ref* target, const std::string& memberName, eng::Node* node) override;
    /// Custom properties on this layer.
    bool onAssignCCBCustomProperty(eng::Ref* target, const std::string& propertyName,
                                   const eng::SceneValue& value) override;

    eng::Node* getMember(const std::string& name) const;
    const std::map<std::string, eng::SceneValue>& getCustomProperties() const { return m_properties; }

    /// The car position of the last racing frame, shared by every background and kept from
    /// one race to the next (the origin before the first).
    static const eng::Vec2& getLastCarPosition() { return s_lastCarPosition; }
    static void setLastCarPosition(const eng::Vec2& position) { s_lastCarPosition = position; }

private:
    /// The three numbers of a free piece's rule "a;b;c"; missing or bad numbers read as 0.
    struct FreePieceRule
    {
        float follow = 0.0f; // a: share of the car's move in x
        float drift = 0.0f;  // b: points per second
        float margin = 0.0f; // c: how far off screen it goes before it wraps
    };

    /// One bound piece and its rule, in the order of the property names.
    struct BoundPiece
    {
        eng::Node* member = nullptr; // held by m_members
        /// The member as the sprite a hill strip is (null when it is none: never moved).
        eng::Sprite* hillSprite = nullptr;
        bool hill = false;
        float hillFactor = 0.0f;
        FreePieceRule rule;
    };

    static bool isHillProperty(const std::string& name);
    /// The pieces the properties move, looked up once after loading rather than every frame.
    const std::vector<BoundPiece>& boundPieces();
    /// Shows the texture window of a hill strip starting at `offset` points.
    static void showHillWindow(eng::Sprite* sprite, int offset, float screenWidth);
    void moveHill(eng::Sprite* sprite, float factor, const eng::Vec2& car, float screenWidth);
    void moveFreePiece(eng::Node* member, const FreePieceRule& rule, const eng::Vec2& car, float dt,
                       float screenWidth);

    static eng::Vec2 s_lastCarPosition;

    BackGroundRace* m_pRace = nullptr; // the race owns the layer
    std::map<std::string, eng::RefPtr<eng::Node>> m_members;
    std::map<std::string, eng::SceneValue> m_properties;
    /// The free pieces' rules, read once from their properties (not every frame).
    std::map<std::string, FreePieceRule> m_freePieceRules;
    std::vector<BoundPiece> m_boundPieces;
    bool m_piecesBound = false; // cleared by every binding or property
};

ENG_NODE_LOADER(BackGroundLayer);
