#pragma once

#include "base/Geometry.h"
#include "base/RefPtr.h"
#include "node/Sprite.h"
#include "world/BodyNode.h"

#include <box2d/box2d.h>

#include <string>
#include <vector>

class ObstacleRace;

/// One segment of a tree or a hanging rock: the joint that holds it to the segment before
/// it (or to the root) and where it stands in its life.
struct TreeNodeInfo
{
    b2Body* body = nullptr;
    b2Joint* joint = nullptr; ///< null once broken
    bool marked = false;      ///< over its threshold in this touch (between the two passes)
    bool broken = false;      ///< its joint is no longer tested
    bool released = false;    ///< it has come away
    float breakForce = 0.0f;  ///< impulse of one step (N·s) its joint carries at most
    int level = 0;            ///< 0 for the segment at the root, then 1, 2, ...
};

/// A segment's picture in the race layer; `remove` takes it away on the next update.
struct TreeSpriteInfo
{
    b2Body* body = nullptr;
    eng::RefPtr<eng::Sprite> sprite;
    bool remove = false;
};

/// What trees and hanging rocks share: a chain of rigid segments jointed to a fixed root,
/// built along the level body's straight line, each segment with a picture that follows
/// its body. Touching the car applies the break rule: every joint that carried more than its
/// threshold in the last step breaks, and the segments of that level and above come away
/// (how is the subclass's business). The level body keeps no fixture of its own.
class TreeChainNode : public BodyNode
{
public:
    /// Segments above this many are not built: a line that long is a mistake of the level.
    static constexpr int kMaxSegments = 64;
    /// Pictures sit in the race layer at z-order level + kSpriteZ.
    static constexpr int kSpriteZ = -7;
    /// A line shorter than this (metres) has no direction: no tree is built on it.
    static constexpr float kMinLength = 0.01f;

    ~TreeChainNode() override;

    /// "value": the parameter-set name.
    void setParameters(const BodyNodeParameters& parameters) override;
    /// Removed (true): every segment and the root go with the object; otherwise hidden.
    void startDisappear(bool removed) override;
    /// The break rule.
    void touchedByHero() override;
    eng::Vec2 getActiveNeedPosition() const override { return m_activePosition; }
    /// Has the race scene remove the level body; the segments go with the object then.
    void removeBodyNode() override;
    /// Drops pictures marked for removal and moves the others with their bodies.
    void update(float dt) override;

    const std::string& getParamName() const { return m_paramName; }
    const std::vector<TreeNodeInfo>& getSegments() const { return m_segments; }
    const std::vector<TreeSpriteInfo>& getSprites() const { return m_sprites; }
    b2Body* getRootBody() const { return m_root; }
    /// The segment of `body`, or null.
    const TreeNodeInfo* findSegment(const b2Body* body) const;

    /// Gives every fixture of `body` the filter (group, category, mask).
    static void modifyFilterGroup(b2Body* body, int16 group, uint16 category, uint16 mask);
    /// The threshold of a joint of `level` from the four of a parameter set.
    static float breakForceForLevel(int level, float root, float first, float second, float upper);

protected:
    /// The shared start of `initWithBody`: the base set-up, the race, the level body's line
    /// as world points, the activation position (`activeEnd` × 80) and the level body's
    /// fixtures destroyed. False (logged) without a body, a tree race or a usable line.
    bool initChain(b2Body* body, GameNode* game, const char* what, bool higherFirst, b2Vec2& first,
                   b2Vec2& second);
    /// A static root box at `position`, not linked to the object.
    b2Body* createRoot(const b2Vec2& position, float density);
    /// A dynamic segment body at `position` with one fixture of `shape`, linked to the object.
    b2Body* createSegment(const b2Vec2& position, const b2Shape& shape, float density, uint16 mask);
    void addSegment(b2Body* body, b2Joint* joint, int level, float breakForce);
    /// The picture theme + `name` for `body`, visible, in the race layer.
    void addSprite(b2Body* body, const char* name, int level);
    /// The segments of `level` and above come away.
    virtual void releaseFromLevel(int level) = 0;
    /// Destroys every segment body and the root in `world` and drops the pictures.
    void destroyChain(b2World* world);
    TreeNodeInfo* segmentOf(const b2Body* body);
    TreeSpriteInfo* spriteOf(const b2Body* body);
    /// Segments and root destroyed, tables empty: nothing of the chain is left in a world.
    bool isChainGone() const { return !m_root && m_segments.empty(); }

    std::string m_paramName = "default";
    std::vector<TreeNodeInfo> m_segments;
    std::vector<TreeSpriteInfo> m_sprites;
    b2Body* m_root = nullptr;
    eng::Vec2 m_activePosition;
    ObstacleRace* m_pRace = nullptr;
    std::string m_theme;
};
