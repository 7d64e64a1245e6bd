#pragma once

#include "base/Color.h"
#include "base/Geometry.h"
#include "base/Ref.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng
{

class Action;
class Renderer;
class Scene;

/// A point in the scene tree. A node owns (retains) its children, keeps them ordered by
/// z-order (then by the order they were added), and places them with its transform:
/// position of the anchor point in the parent, scale, rotation in degrees clockwise.
///
/// Lifecycle: `onEnter` when the node joins a running scene (children after the parent),
/// `onExit` when it leaves, `cleanup` when it is removed for good (actions and schedules
/// stop). Opacity and colour apply to the node itself; with cascading switched on they also
/// multiply into its children.
class Node : public Ref
{
public:
    static constexpr int kInvalidTag = -1;

    Node();
    static Node* create();
    virtual bool init();
    ~Node() override;

    // Tree
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int zOrder);
    virtual void addChild(Node* child, int zOrder, int tag);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildren();
    void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent();
    void removeFromParentAndCleanup(bool cleanup);
    void reorderChild(Node* child, int zOrder);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    /// The first node with this name in the subtree below this one, depth first.
    Node* findDescendantByName(const std::string& name) const;
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return m_children.size(); }
    Node* getParent() const { return m_parent; }
    /// The scene this node is in, or null.
    Scene* getScene() const;
    /// Calls `visitor` on this node and every descendant, depth first, parents first.
    void walk(const std::function<void(Node*)>& visitor);

    int getZOrder() const { return m_zOrder; }
    void setZOrder(int zOrder);
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    /// The member name a scene file bound this node under ("m_pPlayBuildingNode"), "" when
    /// none: scripts and tools find nodes by the names the code uses.
    const std::string& getBindingName() const { return m_bindingName; }
    void setBindingName(const std::string& name) { m_bindingName = name; }
    /// The custom class its scene entry names ("MapNode"), "" for a node of a plain type.
    const std::string& getSceneClassName() const { return m_sceneClassName; }
    void setSceneClassName(const std::string& name) { m_sceneClassName = name; }
    /// A free pointer for the owner's use (never retained or freed here).
    void* getUserData() const { return m_userData; }
    void setUserData(void* data) { m_userData = data; }

    // Geometry
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return m_position; }
    float getPositionX() const { return m_position.x; }
    float getPositionY() const { return m_position.y; }
    void setPositionX(float x) { setPosition(Vec2(x, m_position.y)); }
    void setPositionY(float y) { setPosition(Vec2(m_position.x, y)); }
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return m_anchorPoint; }
    Vec2 getAnchorPointInPoints() const;
    /// Layers and scenes place their origin at the position whatever the anchor.
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return m_ignoreAnchorPointForPosition; }
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const
    {
        if (m_contentSizePending)
        {
            settleContentSize();
        }
        return m_contentSize;
    }
    virtual void setScale(float scale);
    void setScaleX(float scale);
    void setScaleY(float scale);
    float getScale() const { return m_scaleX; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    /// Degrees, clockwise.
    virtual void setRotation(float degrees);
    float getRotation() const { return m_rotation; }
    virtual void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }

    // Look
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return m_opacity; }
    /// Opacity after the cascading parents' opacity.
    uint8_t getDisplayedOpacity() const { return m_displayedOpacity; }
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return m_color; }
    const Color3B& getDisplayedColor() const { return m_displayedColor; }
    void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return m_cascadeOpacity; }
    void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return m_cascadeColor; }

    // Transforms
    /// Node space to parent space.
    AffineTransform nodeToParentTransform() const;
    AffineTransform parentToNodeTransform() const;
    /// Node space to world (scene) space.
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    /// As above, with the node's anchor point as origin.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    /// The node's rectangle (0, 0, content size) in its parent's space.
    Rect boundingBox() const;
    /// Whether a world point falls inside the node's rectangle.
    bool hitTest(const Vec2& worldPoint) const;

    // Lifecycle
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    /// Stops actions and schedules, here and below.
    virtual void cleanup();
    bool isRunning() const { return m_running; }

    // Scheduling
    /// Calls `update(dt)` every frame at priority 0.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt) { (void)dt; }
    /// A timed callback, see Scheduler::schedule.
    void schedule(const std::string& key, std::function<void(float)> callback, float interval = 0.0f,
                  unsigned repeat = 0xFFFFFFFEu, float delay = 0.0f);
    void scheduleOnce(const std::string& key, std::function<void(float)> callback, float delay);
    void unschedule(const std::string& key);
    void unscheduleAllSelectors();
    /// Pauses and resumes this node's schedules and actions.
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    // Actions
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // Drawing
    /// Draws this node and its children; `parentTransform` maps the parent's space to the world.
    virtual void visit(Renderer& renderer, const AffineTransform& parentTransform);
    /// Draws the node itself; `transform` maps node space to world space.
    virtual void draw(Renderer& renderer, const AffineTransform& transform);

protected:
    /// Recomputes displayed opacity and colour after a change here or in a parent.
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    void sortChildrenIfNeeded() const;
    /// A node whose size follows content it lays out late (a label's text) sets
    /// m_contentSizePending and brings m_contentSize up to date here, so every reader of the
    /// size, the anchor in points and the transforms sees the current content.
    virtual void settleContentSize() const {}
    void detachChild(Node* child, size_t index, bool cleanup);
    void insertChild(Node* child, int zOrder);

    std::vector<Node*> m_children;
    Node* m_parent = nullptr;
    int m_zOrder = 0;
    uint64_t m_orderOfArrival = 0;
    int m_tag = kInvalidTag;
    std::string m_name;
    std::string m_bindingName;
    std::string m_sceneClassName;
    void* m_userData = nullptr;

    Vec2 m_position;
    Vec2 m_anchorPoint;
    Size m_contentSize;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_rotation = 0.0f;
    bool m_visible = true;
    bool m_ignoreAnchorPointForPosition = false;

    uint8_t m_opacity = 255;
    uint8_t m_displayedOpacity = 255;
    Color3B m_color;
    Color3B m_displayedColor;
    bool m_cascadeOpacity = false;
    bool m_cascadeColor = false;

    bool m_running = false;
    mutable bool m_childrenDirty = false;
    bool m_contentSizePending = false;

    friend class Director;
};

} // namespace eng
