#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "level/TreeNode.h"

#include <string>
#include <vector>

class b2Body;
class BodyNode;
class GameNode;

/// One falling piece of a broken tree, aged by the race scene after every physics step.
struct ReleaseTreeBodyInfo
{
    eng::RefPtr<TreeNode> tree;
    b2Body* body = nullptr;
    float age = 0.0f;           ///< seconds since it broke off
    bool collides = true;       ///< still lands on the ground
    bool dead = false;          ///< its time is up: removed on this step
    bool filterChanged = false; ///< it has been made to pass through the ground
};

/// The falling pieces of every broken tree of a race, in the order they broke off.
class ReleasedTreeBodies
{
public:
    /// A piece stops landing on the ground after this many seconds and goes after kLifeTime.
    static constexpr float kCollideTime = 0.6f;
    static constexpr float kLifeTime = 4.0f;

    void add(TreeNode* tree, b2Body* body);
    /// One physics step of `dt` for every piece: it fades; past kCollideTime it stops
    /// colliding with anything but other fallen pieces; past kLifeTime its tree lets it go
    /// and `race` removes its body.
    void age(float dt, GameNode& race);
    /// Forgets the pieces of `tree` (the race is deleting the tree itself).
    void dropTree(const BodyNode* tree);
    void clear() { m_entries.clear(); }

    const std::vector<ReleaseTreeBodyInfo>& entries() const { return m_entries; }

private:
    std::vector<ReleaseTreeBodyInfo> m_entries;
};

/// What obstacles (bridges, stones, trees, hanging rocks) tell the race scene and read from
/// it, beyond what GameNode offers (its world, its world layer and `removeB2Body`). The race
/// scene implements it; an obstacle finds it through the scene it is bound to
/// (`ObstacleRace::of`). Calls come from outside the physics step.
class ObstacleRace
{
public:
    virtual ~ObstacleRace() = default;

    /// The scene `game` as an obstacle race; null for no scene or one without obstacles.
    static ObstacleRace* of(GameNode* game);

    /// The folder of the map's pictures ("country", "snow", ...).
    virtual std::string getThemeFolder() const = 0;
    /// A joint broke: the scene plays the crack once in its frame.
    virtual void setTreeCrackFlag() = 0;
    /// True when the race runs through a cave: a drawn cave ground, or a generated ground
    /// whose terrain record sets the cave flag.
    virtual bool isCaveRace() const = 0;
    /// The obstacle stands at `position` (points) and is deleted once the car is far past.
    virtual void addWatchNode(BodyNode* node, const eng::Vec2& position) = 0;
    /// The falling tree pieces the scene ages after every step.
    virtual ReleasedTreeBodies& getReleasedTreeBodies() = 0;
};
