/*
 * Keeps the scene tree: who owns whom, where nodes stand, how opacity and colour pass down, and
 * when nodes run and draw. A parent retains its children, while a child's parent pointer is a
 * plain back link. Adding or reordering only marks the child list dirty, and getChildren sorts it
 * when next asked. Entering and leaving spread from parent to children and resume or pause the
 * schedules and actions, which live in the director's Scheduler and ActionManager. Drawing walks
 * the same tree, combining each node's transform with its parent's.
 */
#include "node/Node.h"

#include "action/Action.h"
#include "action/ActionManager.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "node/Scene.h"

#include <algorithm>
#include <cmath>

namespace eng
{
namespace
{
// Children added earlier draw first among equal z-orders; a global counter keeps that
// order stable across reorders.
uint64_t nextOrderOfArrival()
{
    // The first number handed out is 1, above the 0 a node holds before it is ever added.
    static uint64_t s_nOrder = 0;
    return ++s_nOrder;
}

Scheduler* scheduler()
{
    return Director::getInstance()->getScheduler();
}

ActionManager* actionManager()
{
    return Director::getInstance()->getActionManager();
}

constexpr float kDegreesToRadians = 0.01745329252f;
} // namespace

Node::Node() = default;

Node* Node::create()
{
    return createAutoreleased<Node>();
}

bool Node::init()
{
    return true;
}

Node::~Node()
{
    // The director may already be gone at process exit; nothing is scheduled then.
    if (Director* director = Director::peekInstance())
    {
        // The scheduled update callback captures this node's raw pointer, so an entry left behind
        // would call into a destroyed object.
        director->getActionManager()->removeAllActionsFromTarget(this);
        director->getScheduler()->unscheduleAllForTarget(this);
    }
    for (Node* child : m_children)
    {
        // A child retained elsewhere outlives this node, so its back link is cleared first; the
        // release may already destroy it. No exit or cleanup calls are sent from here.
        child->m_parent = nullptr;
        child->release();
    }
}

// ---------------------------------------------------------------- tree

void Node::addChild(Node* child)
{
    // The null test is needed here because the child's z-order is read before the full overload
    // can reject a null child.
    addChild(child, child ? child->m_zOrder : 0);
}

void Node::addChild(Node* child, int zOrder)
{
    addChild(child, zOrder, child ? child->m_tag : kInvalidTag);
}

void Node::addChild(Node* child, int zOrder, int tag)
{
    if (!child || child == this)
    {
        log("Node::addChild: no child given");
        return;
    }
    // A child is refused, not moved: the caller has to take it out of its old parent first.
    if (child->m_parent)
    {
        log("Node::addChild: the child already has a parent");
        return;
    }
    // This reference is the parent's ownership; detachChild or the destructor gives it back.
    child->retain();
    child->m_tag = tag;
    insertChild(child, zOrder);
    child->m_parent = this;
    // Displayed values depend on the parent, so they are refreshed before the child enters. 255
    // and white are neutral and leave the child's own values unchanged.
    child->updateDisplayedOpacity(m_cascadeOpacity ? m_displayedOpacity : 255);
    child->updateDisplayedColor(m_cascadeColor ? m_displayedColor : Color3B::white());
    // Under a parent that is not running yet, the child waits and enters with the parent's own
    // onEnter.
    if (m_running)
    {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::insertChild(Node* child, int zOrder)
{
    child->m_zOrder = zOrder;
    child->m_orderOfArrival = nextOrderOfArrival();
    m_children.push_back(child);
    // Sorting is put off, so adding many children in a row costs one sort at the next getChildren.
    m_childrenDirty = true;
}

void Node::removeChild(Node* child, bool cleanup)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    // A node that is not a child here, null included, is ignored without a log message.
    if (it != m_children.end())
    {
        detachChild(child, static_cast<size_t>(it - m_children.begin()), cleanup);
    }
}

void Node::detachChild(Node* child, size_t index, bool cleanup)
{
    // The exit handlers run while the child is still linked, so they can reach its parent and
    // siblings.
    if (m_running)
    {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // Without cleanup the child's schedules and actions stay paused and resume if it enters again.
    // The caller then needs its own reference, as the release below may be the last.
    if (cleanup)
    {
        child->cleanup();
    }
    // The child may have been removed meanwhile by its own exit handlers.
    if (index < m_children.size() && m_children[index] == child)
    {
        m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    }
    else
    {
        // The index no longer fits, so the child is looked up again. If it is gone, a nested
        // removal has already released it, and a second release would upset the count.
        const auto it = std::find(m_children.begin(), m_children.end(), child);
        if (it == m_children.end())
        {
            return;
        }
        m_children.erase(it);
    }
    child->m_parent = nullptr;
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* child = getChildByTag(tag))
    {
        removeChild(child, cleanup);
    }
}

void Node::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    // Detach from the back so exit handlers that touch siblings see a consistent list.
    while (!m_children.empty())
    {
        // The loop tests the list afresh each time, so children added by exit handlers are removed
        // too. Going straight to detachChild bypasses any removeChild override.
        detachChild(m_children.back(), m_children.size() - 1, cleanup);
    }
}

void Node::removeFromParent()
{
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (m_parent)
    {
        // This can drop the last reference and destroy this node, so nothing may use its members
        // afterwards.
        m_parent->removeChild(this, cleanup);
    }
}

void Node::reorderChild(Node* child, int zOrder)
{
    if (!child || child->m_parent != this)
    {
        return;
    }
    child->m_zOrder = zOrder;
    // A new number is given even when the z-order stays the same. If A and B share z-order 0 with
    // arrivals 1 and 2, reordering A to 0 gives it 3, and it now draws after B.
    child->m_orderOfArrival = nextOrderOfArrival();
    m_childrenDirty = true;
}

void Node::setZOrder(int zOrder)
{
    if (m_parent)
    {
        m_parent->reorderChild(this, zOrder);
    }
    else
    {
        // Without a parent there is no list to sort; the value is used later by the addChild
        // overload that takes no z-order.
        m_zOrder = zOrder;
    }
}

void Node::sortChildrenIfNeeded() const
{
    if (!m_childrenDirty)
    {
        return;
    }
    // Sorting changes only the storage order, so it is allowed behind the const getter; the dirty
    // flag is mutable for the same reason.
    auto& children = const_cast<std::vector<Node*>&>(m_children);
    std::stable_sort(children.begin(), children.end(), [](const Node* a, const Node* b) {
        // For example, (z 1, arrival 3), (z 0, arrival 5), (z 0, arrival 4) becomes arrivals 4, 5,
        // 3.
        return a->m_zOrder != b->m_zOrder ? a->m_zOrder < b->m_zOrder : a->m_orderOfArrival < b->m_orderOfArrival;
    });
    m_childrenDirty = false;
}

const std::vector<Node*>& Node::getChildren() const
{
    sortChildrenIfNeeded();
    // The reference is to the live list, so adding or removing a child invalidates iteration over
    // it. Loops whose callbacks may do that take a copy.
    return m_children;
}

Node* Node::getChildByTag(int tag) const
{
    // The list is searched as stored, without sorting, so among duplicate tags the match need not
    // be the first one drawn.
    for (Node* child : m_children)
    {
        if (child->m_tag == tag)
        {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    for (Node* child : m_children)
    {
        if (child->m_name == name)
        {
            return child;
        }
    }
    return nullptr;
}

Node* Node::findDescendantByName(const std::string& name) const
{
    // A child's whole subtree is searched before its next sibling, so a deep match under an early
    // child beats a direct child further on.
    for (Node* child : getChildren())
    {
        if (child->m_name == name)
        {
            return child;
        }
        if (Node* found = child->findDescendantByName(name))
        {
            return found;
        }
    }
    return nullptr;
}

Scene* Node::getScene() const
{
    const Node* node = this;
    while (node->m_parent)
    {
        node = node->m_parent;
    }
    // The root of a detached subtree is usually no Scene, and the cast then gives null.
    return dynamic_cast<Scene*>(const_cast<Node*>(node));
}

void Node::walk(const std::function<void(Node*)>& visitor)
{
    // The visitor runs before the children are copied, so children it adds to this node are
    // visited too. The copy does not retain them, so it must not destroy a node still to come.
    visitor(this);
    // Copy: the visitor may change the tree.
    const std::vector<Node*> children = getChildren();
    for (Node* child : children)
    {
        child->walk(visitor);
    }
}

// ---------------------------------------------------------------- geometry

void Node::setPosition(const Vec2& position)
{
    m_position = position;
}

void Node::setAnchorPoint(const Vec2& anchor)
{
    m_anchorPoint = anchor;
}

Vec2 Node::getAnchorPointInPoints() const
{
    // Reading through the getter settles a pending size first. An anchor of (0.5, 0.5) on a 100 by
    // 40 node gives (50, 20).
    const Size& size = getContentSize();
    return Vec2(m_anchorPoint.x * size.width, m_anchorPoint.y * size.height);
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    m_ignoreAnchorPointForPosition = ignore;
}

void Node::setContentSize(const Size& size)
{
    m_contentSize = size;
}

void Node::setScale(float scale)
{
    m_scaleX = m_scaleY = scale;
}

void Node::setScaleX(float scale)
{
    m_scaleX = scale;
}

void Node::setScaleY(float scale)
{
    m_scaleY = scale;
}

void Node::setRotation(float degrees)
{
    m_rotation = degrees;
}

// ---------------------------------------------------------------- look

void Node::setOpacity(uint8_t opacity)
{
    m_opacity = opacity;
    updateDisplayedOpacity(m_parent && m_parent->m_cascadeOpacity ? m_parent->m_displayedOpacity : 255);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // The product is computed as int, so it cannot overflow, and the division rounds down: 128
    // under a parent at 128 gives 16384 / 255 = 64.
    m_displayedOpacity = static_cast<uint8_t>(m_opacity * parentOpacity / 255);
    // With cascading off the children are still updated, but with the neutral value, which clears
    // any earlier influence.
    const uint8_t passed = m_cascadeOpacity ? m_displayedOpacity : 255;
    for (Node* child : m_children)
    {
        child->updateDisplayedOpacity(passed);
    }
}

void Node::setColor(const Color3B& color)
{
    m_color = color;
    updateDisplayedColor(m_parent && m_parent->m_cascadeColor ? m_parent->m_displayedColor : Color3B::white());
}

void Node::updateDisplayedColor(const Color3B& parentColor)
{
    // Each channel is scaled on its own: 200 under a parent's 126 gives 25200 / 255 = 98.
    m_displayedColor = {static_cast<uint8_t>(m_color.r * parentColor.r / 255),
                        static_cast<uint8_t>(m_color.g * parentColor.g / 255),
                        static_cast<uint8_t>(m_color.b * parentColor.b / 255)};
    const Color3B passed = m_cascadeColor ? m_displayedColor : Color3B::white();
    for (Node* child : m_children)
    {
        child->updateDisplayedColor(passed);
    }
}

void Node::setCascadeOpacityEnabled(bool enabled)
{
    m_cascadeOpacity = enabled;
    // Setting the unchanged opacity again pushes the new pass-down value through the whole
    // subtree.
    setOpacity(m_opacity);
}

void Node::setCascadeColorEnabled(bool enabled)
{
    m_cascadeColor = enabled;
    setColor(m_color);
}

// ---------------------------------------------------------------- transforms

AffineTransform Node::nodeToParentTransform() const
{
    const Vec2 anchor = getAnchorPointInPoints();
    // Rotation is clockwise in degrees, so the y-up matrix turns by its negative.
    const float radians = -m_rotation * kDegreesToRadians;
    // Most nodes never turn: skip the trigonometry (sin keeps the sign of a zero angle).
    const bool turned = m_rotation != 0.0f;
    const float cosR = turned ? std::cos(radians) : 1.0f;
    const float sinR = turned ? std::sin(radians) : radians;
    AffineTransform t;
    // At 90 degrees and scale 1 this gives a = 0, b = -1, c = 1, d = 0, so (1, 0) maps to (0, -1):
    // right turns to down, which is clockwise with y up.
    t.a = cosR * m_scaleX;
    t.b = sinR * m_scaleX;
    t.c = -sinR * m_scaleY;
    t.d = cosR * m_scaleY;
    Vec2 origin = m_position;
    if (m_ignoreAnchorPointForPosition)
    {
        // Adding the anchor offset cancels its subtraction below, so an unscaled, unturned node
        // has its origin exactly at the position. Scale and rotation still work around the anchor.
        origin += anchor;
    }
    // Place the anchor point at `origin`.
    t.tx = origin.x - (t.a * anchor.x + t.c * anchor.y);
    // With position (200, 100), anchor offset (50, 20) and scale 2, the translation is (100, 60),
    // and the anchor lands back on (200, 100).
    t.ty = origin.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

AffineTransform Node::parentToNodeTransform() const
{
    return nodeToParentTransform().inverted();
}

AffineTransform Node::nodeToWorldTransform() const
{
    AffineTransform t = nodeToParentTransform();
    for (const Node* p = m_parent; p; p = p->m_parent)
    {
        // The order matters: the node's own transform applies first, then each parent's going up
        // to the root.
        t = t.concat(p->nodeToParentTransform());
    }
    return t;
}

AffineTransform Node::worldToNodeTransform() const
{
    return nodeToWorldTransform().inverted();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    // The whole parent chain is multiplied and inverted on each call; to convert many points,
    // fetch the matrix once and apply it.
    return worldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    return nodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const
{
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const
{
    // The offset is added before converting, so passing (0, 0) gives the anchor point's place in
    // the world.
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Rect Node::boundingBox() const
{
    return nodeToParentTransform().applyToRect(Rect(Vec2(), getContentSize()));
}

bool Node::hitTest(const Vec2& worldPoint) const
{
    // Testing in the node's own space lets a turned or scaled node be checked against a plain
    // upright rectangle.
    const Vec2 local = convertToNodeSpace(worldPoint);
    return Rect(Vec2(), getContentSize()).containsPoint(local);
}

// ---------------------------------------------------------------- lifecycle

void Node::onEnter()
{
    // The flag is set before the loop so that a child added by a handler is entered by addChild,
    // since the copy below does not contain it.
    m_running = true;
    // Copy: children may add or remove siblings while entering.
    const std::vector<Node*> children = getChildren();
    for (Node* child : children)
    {
        // Skips children that a sibling's handler has removed or that have already entered, so
        // none enters twice.
        if (child->m_parent == this && !child->m_running)
        {
            child->onEnter();
        }
    }
    resumeSchedulerAndActions();
}

void Node::onEnterTransitionDidFinish()
{
    const std::vector<Node*> children = getChildren();
    for (Node* child : children)
    {
        if (child->m_parent == this)
        {
            child->onEnterTransitionDidFinish();
        }
    }
}

void Node::onExitTransitionDidStart()
{
    const std::vector<Node*> children = getChildren();
    for (Node* child : children)
    {
        if (child->m_parent == this)
        {
            child->onExitTransitionDidStart();
        }
    }
}

void Node::onExit()
{
    pauseSchedulerAndActions();
    // Cleared before the children leave, so a child added by an exit handler is not started under
    // a parent that is going away.
    m_running = false;
    const std::vector<Node*> children = getChildren();
    for (Node* child : children)
    {
        if (child->m_parent == this && child->m_running)
        {
            child->onExit();
        }
    }
}

void Node::cleanup()
{
    // Stops this node's own work first, then goes down the tree, whether or not the nodes are
    // running.
    stopAllActions();
    unscheduleAllSelectors();
    const std::vector<Node*> children = getChildren();
    for (Node* child : children)
    {
        child->cleanup();
    }
}

// ---------------------------------------------------------------- scheduling

void Node::scheduleUpdate()
{
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority)
{
    // A node that is not running registers its update as paused, and onEnter resumes it. The
    // lambda holds a raw pointer, which is why the destructor unschedules.
    scheduler()->scheduleUpdate(this, priority, [this](float dt) { update(dt); }, !m_running);
}

void Node::unscheduleUpdate()
{
    scheduler()->unscheduleUpdate(this);
}

void Node::schedule(const std::string& key, std::function<void(float)> callback, float interval, unsigned repeat,
                    float delay)
{
    scheduler()->schedule(this, key, std::move(callback), interval, repeat, delay, !m_running);
}

void Node::scheduleOnce(const std::string& key, std::function<void(float)> callback, float delay)
{
    // Zero repeats means a single call once the delay has passed.
    schedule(key, std::move(callback), 0.0f, 0, delay);
}

void Node::unschedule(const std::string& key)
{
    scheduler()->unschedule(this, key);
}

void Node::unscheduleAllSelectors()
{
    scheduler()->unscheduleAllForTarget(this);
}

void Node::pauseSchedulerAndActions()
{
    scheduler()->pauseTarget(this);
    actionManager()->pauseTarget(this);
}

void Node::resumeSchedulerAndActions()
{
    scheduler()->resumeTarget(this);
    actionManager()->resumeTarget(this);
}

// ---------------------------------------------------------------- actions

Action* Node::runAction(Action* action)
{
    if (!action)
    {
        log("Node::runAction: no action given");
        return nullptr;
    }
    // An action given to a node that is not running waits paused until the node enters.
    actionManager()->addAction(action, this, !m_running);
    return action;
}

void Node::stopAllActions()
{
    actionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action)
{
    actionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag)
{
    actionManager()->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const
{
    return actionManager()->getActionByTag(tag, const_cast<Node*>(this));
}

size_t Node::getNumberOfRunningActions() const
{
    return actionManager()->getNumberOfRunningActionsInTarget(this);
}

// ---------------------------------------------------------------- drawing

void Node::visit(Renderer& renderer, const AffineTransform& parentTransform)
{
    // A hidden node hides its whole subtree, but its schedules and actions are not affected here.
    if (!m_visible)
    {
        return;
    }
    const AffineTransform world = nodeToParentTransform().concat(parentTransform);
    // This is the live list, not a copy, so drawing code must not add, remove or reorder children
    // of this node.
    const std::vector<Node*>& children = getChildren();
    size_t i = 0;
    // Children with negative z-order go behind the node's own drawing, and the index carries on
    // into the second loop. Z-orders -1, 0 and 2 draw as -1, the node itself, 0, 2.
    for (; i < children.size() && children[i]->m_zOrder < 0; ++i)
    {
        children[i]->visit(renderer, world);
    }
    draw(renderer, world);
    for (; i < children.size(); ++i)
    {
        children[i]->visit(renderer, world);
    }
}

// A plain node has no picture of its own and serves to group and place its children.
void Node::draw(Renderer& renderer, const AffineTransform& transform)
{
    (void)renderer;
    (void)transform;
}

} // namespace eng
