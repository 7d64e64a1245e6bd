#pragma once

#include "base/RefPtr.h"
#include "level/GameNodeParamLoader.h"
#include "world/BodyNode.h"

#include <box2d/b2_math.h>

#include <map>
#include <string>
#include <vector>

namespace eng
{
class Sprite;
}

/// A plank bridge ("bridge"): a chain of planks hung by joints between two static anchors at
/// the ends of the level's straight line (A its first point, B its second). The planks are
/// built switched off; the race switches them on as the car comes near. Planks refer back to
/// the bridge, so the car's wheels and the driver take them for ground.
///
/// A line too short for one plank, one too long for kMaxPlanks, or a shape without a line
/// builds nothing: logged and refused.
class BridgeNode : public BodyNode
{
public:
    /// Plank half-extents and length (metres), and how the planks hang below the line.
    static constexpr float kPlankHalfWidth = 0.3f;
    static constexpr float kPlankHalfHeight = 0.1f;
    static constexpr float kPlankLength = 2.0f * kPlankHalfWidth;
    static constexpr float kPlankInset = 1.0f / 15.0f;
    static constexpr float kPlankDrop = 0.06f;
    /// Anchors stand this far outside and below the line's ends, half-extent of their box.
    static constexpr float kAnchorOutset = 0.06f;
    static constexpr float kAnchorDrop = 0.15f;
    static constexpr float kAnchorHalfExtent = 0.0125f;
    static constexpr float kAnchorFriction = 0.2f;
    /// Planks and anchors share this group, so none of them collide with each other.
    static constexpr int16 kGroup = -1;
    /// Each plank is also roped to both anchors, the rope this much longer than the plank's
    /// first distance from the anchor: a long chain of planks stretches in the solver and would
    /// sag far below its rims; the ropes bound the sag to a few per cent of the span.
    static constexpr float kRopeSlack = 0.002f;
    /// A longer line than this many planks is refused (about 120 m).
    static constexpr int kMaxPlanks = 200;
    static constexpr int kPlankZ = -1;
    static constexpr const char* kPlankPicture = "bridge.png";
    /// The posts the rope is tied to stand on the anchors; the tie is this far up the picture.
    static constexpr const char* kPostPicture = "bridge_post.png";
    static constexpr float kPostTieHeight = 0.79f;

    /// Planks for a line of `length` metres: (int)(length / 0.6 + 0.991).
    static int plankCountFor(float length);
    /// The ends of the line a level body carries (its first piece's start, its last piece's
    /// end), world metres; false when it carries none.
    static bool readLine(const b2Body* body, b2Vec2& a, b2Vec2& b);
    /// Why a line from `a` to `b` cannot carry a bridge, "" when it can.
    static std::string lineProblem(const b2Vec2& a, const b2Vec2& b);

    ~BridgeNode() override;
    /// Sprites onto their bodies.
    void update(float dt) override;
    /// Builds the anchors, the planks and their joints from the level's line; the level
    /// body keeps no fixture. False (logged) without a usable line.
    bool initWithBody(b2Body* body, GameNode* game) override;
    /// "value": the plank parameter set.
    void setParameters(const BodyNodeParameters& parameters) override;
    /// The level body is gone: the planks, anchors and sprites go too.
    void startDisappear(bool removed) override;
    /// Unbinding the level body from a world that goes away leaves the bodies to it.
    void setBody(b2Body* body) override;
    int getBodyNodeType() const override { return kBodyNodeBridge; }
    /// Switches every plank on or off (the anchors stay).
    void setActive(bool active) override;
    bool getActiveFlag() const override { return m_bActive; }
    /// The right end B, points.
    eng::Vec2 getActiveNeedPosition() const override { return m_activePosition; }
    /// Takes the planks, anchors and sprites away now and has the race remove the level body.
    void removeBodyNode() override;
    void beginContact(b2Contact* contact) override { (void)contact; }

    const std::string& getParamName() const { return m_paramName; }
    const std::vector<b2Body*>& getPlanks() const { return m_planks; }
    b2Body* getLeftAnchor() const { return m_leftAnchor; }
    b2Body* getRightAnchor() const { return m_rightAnchor; }
    /// The plank parameters in use, mended where the file's were unusable.
    const BridgeParam& getPlankParam() const { return m_plankParam; }
    eng::Sprite* spriteOf(const b2Body* body) const;

protected:
    /// Where a part's sprite was last put: a part that has not moved since (asleep, switched
    /// off) is neither looked up nor set again.
    struct Followed
    {
        const b2Body* body = nullptr;
        b2Vec2 position{0.0f, 0.0f};
        float angle = 0.0f;
    };
    /// Puts the sprites of `bodies` onto them; `followed` keeps one entry a body.
    void followParts(const std::vector<b2Body*>& bodies, std::vector<Followed>& followed) const;

    /// Every body of the bridge that carries a sprite (planks, then whatever a subclass adds).
    virtual void destroyParts();
    b2Body* destroyPart(b2Body* body);

    std::string m_paramName = GameNodeParamLoader::kDefaultName;
    BridgeParam m_plankParam;
    std::vector<b2Body*> m_planks;
    std::vector<Followed> m_followedPlanks;
    std::map<const b2Body*, eng::RefPtr<eng::Sprite>> m_sprites;
    b2Body* m_leftAnchor = nullptr;
    b2Body* m_rightAnchor = nullptr;
    std::vector<eng::RefPtr<eng::Sprite>> m_posts;
    eng::Vec2 m_activePosition;
    bool m_bActive = true;
    /// The world unbound the bridge's bodies on its way out: none of them may be touched.
    bool m_worldGone = false;

private:
    b2Body* makeAnchor(const b2Vec2& at);
    /// A post picture standing on `anchor`, its tie at the height of the rope.
    void addPost(const std::string& theme, const b2Body* anchor, float ropeY);
    void buildPlanks(const b2Vec2& a, const b2Vec2& b, int count);
    /// A rope (at most kRopeSlack longer than now) from `anchor` to `plank`'s centre.
    void ropeTo(b2Body* anchor, b2Body* plank);
    static BridgeParam mendedPlankParam(BridgeParam param);
};
