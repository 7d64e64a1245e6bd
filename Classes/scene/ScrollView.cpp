/*
 * Scrolls and zooms a container node by changing its position and scale, and clips the drawing to
 * the view. While fingers are held, the touch handlers move the container directly and a drag
 * records its velocity. The per-frame update first runs the timed moves, then, with no finger held
 * and no offset move running, lets that velocity glide out and springs the content back to its
 * limits. The container must be set before the offset, zoom or touch code runs, which init()
 * ensures by making an empty node when it gets none. With bounce off, limitIfRigid() keeps the
 * offsets from drags, zooms and glides inside the limits.
 */
#include "scene/ScrollView.h"

#include "base/Clock.h"
#include "core/Director.h"
#include "core/TouchDispatcher.h"
#include "node/Scene.h"
#include "render/Renderer.h"
#include "scene/PopWindow.h"

#include <algorithm>
#include <cmath>

using eng::Node;
using eng::Rect;
using eng::Size;
using eng::Touch;
using eng::Vec2;

namespace
{

/// The shortest time a move counts for, so two moves in one frame give no wild speed.
constexpr double kMinMoveSeconds = 1.0 / 60.0;

/// The limit `position` lies beyond, if any.
bool beyondLimit(float position, float low, float high, float& limit)
{
    // Both comparisons are strict, so a position exactly on a limit counts as inside. `limit` is
    // written only when the result is true.
    if (position > high)
    {
        limit = high;
        return true;
    }
    if (position < low)
    {
        limit = low;
        return true;
    }
    return false;
}

bool sameSign(float a, float b)
{
    // Zero has no sign here, so a pair containing a zero gives false. glideAxis() relies on this
    // to end a glide whose speed drops to zero or reverses.
    return (a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f);
}

} // namespace

ScrollView* ScrollView::create(const Size& viewSize, Node* container)
{
    return eng::createAutoreleased<ScrollView>(viewSize, container);
}

bool ScrollView::init()
{
    return init(eng::Director::getInstance()->getWinSize(), nullptr);
}

bool ScrollView::init(const Size& viewSize, Node* container)
{
    if (!Layer::init())
    {
        return false;
    }
    setViewSize(viewSize);
    setContainer(container ? container : Node::create());
    setTouchMode(TouchMode::OneByOne);
    setTouchEnabled(true);
    scheduleUpdate();
    return true;
}

void ScrollView::setContainer(Node* container)
{
    // A null container is ignored instead of clearing the view, because the offset and zoom
    // methods use m_pContainer without checking it. Setting the same container again keeps its
    // offset.
    if (!container || container == m_pContainer.get())
    {
        return;
    }
    if (m_pContainer)
    {
        // The old container has to leave the view before m_pContainer is overwritten, since that
        // member is how it is found.
        removeChild(m_pContainer.get(), true);
    }
    m_pContainer = container;
    // The offset is the position of the container's bottom left, whatever it was made with.
    container->setIgnoreAnchorPointForPosition(false);
    container->setAnchorPoint(Vec2());
    container->setPosition(Vec2());
    addChild(container);
    stopMotion();
}

void ScrollView::setViewSize(const Size& size)
{
    m_viewSize = size;
    setContentSize(size);
}

// ---------------------------------------------------------------- offset and zoom

Vec2 ScrollView::getContentOffset() const
{
    return m_pContainer->getPosition();
}

Vec2 ScrollView::maxContainerOffset() const
{
    return Vec2();
}

Vec2 ScrollView::minContainerOffset() const
{
    const Size& content = m_pContainer->getContentSize();
    // The scale counts: a view 100 wide over content 300 wide gives -200 at scale 1 and -500 at
    // scale 2. Content 80 wide would give +20, which is cut to 0, so both limits coincide and the
    // content rests at 0.
    return Vec2(std::min(0.0f, m_viewSize.width - content.width * m_pContainer->getScaleX()),
                std::min(0.0f, m_viewSize.height - content.height * m_pContainer->getScaleY()));
}

void ScrollView::setContentOffset(const Vec2& offset, bool animated)
{
    if (animated)
    {
        setContentOffsetInDuration(offset, kAnimationSeconds);
        return;
    }
    stopMotion();
    // stopMotion() clears only the glide and spring speeds. A running offset tween has to be ended
    // here too, or the next update() would overwrite this position.
    m_offsetTween.active = false;
    m_pContainer->setPosition(limitIfRigid(offset));
}

void ScrollView::setContentOffsetInDuration(const Vec2& offset, float seconds)
{
    stopMotion();
    // Only durations above zero start a tween, because runTweens() divides by the duration. The
    // call back passes false, so the two setters cannot call each other endlessly.
    if (seconds <= 0.0f)
    {
        setContentOffset(offset, false);
        return;
    }
    m_offsetTween = Tween{};
    m_offsetTween.active = true;
    m_offsetTween.fromOffset = getContentOffset();
    // The target is limited once, at the start, and runTweens() then writes the positions in
    // between without a further check.
    m_offsetTween.toOffset = limitIfRigid(offset);
    m_offsetTween.duration = seconds;
}

float ScrollView::getZoomScale() const
{
    return m_pContainer->getScale();
}

void ScrollView::setMinScale(float scale)
{
    m_minScale = scale;
    // The other end of the range moves along so that min never exceeds max, which std::clamp
    // requires. From a range of 1 to 1, a minimum of 2 gives 2 to 2. The current scale stays as it
    // is until the next zoom.
    m_maxScale = std::max(m_maxScale, scale);
}

void ScrollView::setMaxScale(float scale)
{
    m_maxScale = scale;
    m_minScale = std::min(m_minScale, scale);
}

float ScrollView::clampScale(float scale) const
{
    return std::clamp(scale, m_minScale, m_maxScale);
}

void ScrollView::setZoomScale(float scale, bool animated)
{
    if (animated)
    {
        setZoomScaleInDuration(scale, kAnimationSeconds);
        return;
    }
    m_scaleTween.active = false;
    zoomAround(scale, Vec2(m_viewSize.width * 0.5f, m_viewSize.height * 0.5f));
}

void ScrollView::setZoomScaleInDuration(float scale, float seconds)
{
    // As with the offset, a duration of zero or less is applied at once and never reaches the
    // division in runTweens().
    if (seconds <= 0.0f)
    {
        setZoomScale(scale, false);
        return;
    }
    m_scaleTween = Tween{};
    m_scaleTween.active = true;
    m_scaleTween.from = getZoomScale();
    m_scaleTween.to = clampScale(scale);
    m_scaleTween.duration = seconds;
}

void ScrollView::zoomAround(float scale, const Vec2& anchor)
{
    const float newScale = clampScale(scale);
    const float oldScale = getZoomScale();
    // An unchanged scale leaves the offset alone too, and a scale of 0 could not be divided by
    // below.
    if (newScale == oldScale || oldScale == 0.0f)
    {
        return;
    }
    // The content point under `anchor` stays under it.
    const Vec2 offset = getContentOffset();
    // The offset is taken off and the scale divided out to find the unscaled content point. With
    // offset 0, scale 1 and anchor 50 that is point 50; at scale 2 the new offset is 50 - 50 * 2 =
    // -50, so point 50 is again drawn at 50.
    const Vec2 contentPoint = (anchor - offset) / oldScale;
    // The scale is set before the position because limitIfRigid() works out the limits from the
    // container's current scale.
    m_pContainer->setScale(newScale);
    m_pContainer->setPosition(limitIfRigid(anchor - contentPoint * newScale));
}

Vec2 ScrollView::limitIfRigid(const Vec2& offset) const
{
    if (m_bounceable)
    {
        return offset;
    }
    const Vec2 low = minContainerOffset();
    const Vec2 high = maxContainerOffset();
    // The clamp is valid because the low limit is never above 0 and the high limit is 0.
    return Vec2(std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y));
}

void ScrollView::stopMotion()
{
    m_velocity = Vec2();
    m_springSpeed = Vec2();
}

// ---------------------------------------------------------------- visibility and drawing

Rect ScrollView::viewRectInWorld() const
{
    return nodeToWorldTransform().applyToRect(Rect(Vec2(), m_viewSize));
}

bool ScrollView::isShownWithAncestors() const
{
    // A node's own flag says nothing about its parents, so the whole chain up to the root is
    // checked, starting with the view itself.
    for (const Node* node = this; node; node = node->getParent())
    {
        if (!node->isVisible())
        {
            return false;
        }
    }
    return true;
}

bool ScrollView::isUnderWindow() const
{
    // The view sits below the windows' priority (so it sees a drag before the buttons on
    // it), which would let a finger on a modal window scroll what lies beneath it.
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene)
    {
        return false;
    }
    bool covered = false;
    // The walk goes over the whole scene, and once `covered` is set the remaining nodes are
    // skipped. A window counts only if it is running, visible and not an ancestor of this view, so
    // a view inside one open window is still covered by a second one.
    scene->walk([&](Node* node) {
        auto* window = dynamic_cast<PopWindow*>(node);
        if (covered || !window || !window->isRunning() || !window->isVisible())
        {
            return;
        }
        for (const Node* up = this; up; up = up->getParent())
        {
            if (up == window)
            {
                return; // the view belongs to this window
            }
        }
        covered = true;
    });
    return covered;
}

bool ScrollView::isNodeVisible(const Node* node) const
{
    if (!node)
    {
        return false;
    }
    // Compares the two rectangles in world space, so differing parents do not matter. Only
    // position and size are tested, not the visible flags.
    const Rect nodeRect = node->nodeToWorldTransform().applyToRect(Rect(Vec2(), node->getContentSize()));
    return viewRectInWorld().intersectsRect(nodeRect);
}

void ScrollView::visit(eng::Renderer& renderer, const eng::AffineTransform& parentTransform)
{
    if (!isVisible() || !m_clippingToBounds)
    {
        Layer::visit(renderer, parentTransform);
        return;
    }
    const eng::AffineTransform world = nodeToParentTransform().concat(parentTransform);
    // The clip rectangle is given in world space, hence the view's own transform joined with its
    // parent's. Each push needs the matching pop below, or later nodes would be drawn clipped as
    // well.
    renderer.pushClip(world.applyToRect(Rect(Vec2(), m_viewSize)));
    Layer::visit(renderer, parentTransform);
    renderer.popClip();
}

// ---------------------------------------------------------------- touches

void ScrollView::registerWithTouchDispatcher()
{
    eng::Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, getTouchPriority(), false);
}

bool ScrollView::holds(const Touch* touch) const
{
    return std::any_of(m_touches.begin(), m_touches.end(),
                       [touch](const auto& held) { return held.get() == touch; });
}

bool ScrollView::ccTouchBegan(Touch* touch, eng::Event* event)
{
    (void)event;
    // At most two fingers are held, and a second one is accepted only while the first has not yet
    // dragged. m_touchMoved is cleared once all fingers are up, so a drag cannot turn into a pinch
    // halfway.
    if (!isShownWithAncestors() || m_touches.size() >= 2 || m_touchMoved || holds(touch) || isUnderWindow())
    {
        return false;
    }
    if (!viewRectInWorld().containsPoint(touch->getLocation()))
    {
        return false;
    }
    m_touches.emplace_back(touch);
    if (m_touches.size() == 1)
    {
        m_lastTouchPoint = touch->getLocation();
        m_touchStart = m_lastTouchPoint;
        m_touchMoved = false;
        m_dragging = true;
        m_claimed = false;
        m_velocity = Vec2();
        m_touchLength = 0.0f;
        // Starting the clock at touch down gives the first move a real time span for its speed.
        m_lastMoveTime = eng::Clock::monotonicSeconds();
        // A finger stops whatever the content was doing.
        m_offsetTween.active = false;
    }
    else
    {
        // The second finger ends the drag and fixes the distance and scale that pinch() measures
        // against. Because m_dragging goes false, the finger left after a pinch does not scroll; a
        // new second finger starts a fresh pinch.
        const Vec2 a = m_touches[0]->getLocation();
        const Vec2 b = m_touches[1]->getLocation();
        m_lastTouchPoint = (a + b) * 0.5f;
        m_touchLength = a.distance(b);
        m_pinchStartScale = getZoomScale();
        m_dragging = false;
    }
    return true;
}

void ScrollView::ccTouchMoved(Touch* touch, eng::Event* event)
{
    (void)event;
    if (!holds(touch))
    {
        return;
    }
    if (m_touches.size() == 1 && m_dragging)
    {
        dragBy(touch);
    }
    else if (m_touches.size() == 2)
    {
        pinch();
    }
}

void ScrollView::dragBy(Touch* touch)
{
    const double now = eng::Clock::monotonicSeconds();
    // The lower bound caps the speed of moves that arrive close together: 8 points after 2 ms
    // count as 8 over 1/60 s, 480 points per second instead of 4000.
    const float dt = static_cast<float>(std::max(now - m_lastMoveTime, kMinMoveSeconds));
    m_lastMoveTime = now;
    m_touchMoved = true;

    const Vec2 location = touch->getLocation();
    // The distance is measured from the touch start, not from the last move. Shorter moves already
    // scroll the content; only taking the touch from the other handlers waits for this.
    if (!m_claimed && location.distance(m_touchStart) > kClaimDistance)
    {
        // From here on the touch is a drag: the button under it lets go.
        m_claimed = true;
        eng::Director::getInstance()->getTouchDispatcher()->claimTouch(touch, this);
    }

    // Touch positions are in world space. Converting both points before subtracting gives the move
    // in the view's own units, even if a parent is scaled.
    const Vec2 delta = restrict(convertToNodeSpace(location) - convertToNodeSpace(m_lastTouchPoint));
    m_lastTouchPoint = location;
    // The velocity comes from the finger's move before damping, while the position below uses the
    // damped one.
    m_velocity = delta / dt;
    m_pContainer->setPosition(limitIfRigid(getContentOffset() + dampOvershoot(delta)));
}

void ScrollView::pinch()
{
    const Vec2 a = m_touches[0]->getLocation();
    const Vec2 b = m_touches[1]->getLocation();
    const float length = a.distance(b);
    if (m_touchLength <= 0.0f || length <= 0.0f)
    {
        return;
    }
    const Vec2 middle = convertToNodeSpace((a + b) * 0.5f);
    // The scale is worked out from the start of the pinch, not from the last move, so rounding
    // does not add up. Fingers 100 apart at scale 1 that spread to 150 ask for 1.5, which
    // zoomAround() then clamps to the allowed range.
    zoomAround(m_pinchStartScale * length / m_touchLength, middle);
}

Vec2 ScrollView::restrict(const Vec2& delta) const
{
    switch (m_direction)
    {
    case Direction::Horizontal:
        return Vec2(delta.x, 0.0f);
    case Direction::Vertical:
        return Vec2(0.0f, delta.y);
    case Direction::Both:
        break;
    }
    return delta;
}

Vec2 ScrollView::dampOvershoot(const Vec2& delta) const
{
    const Vec2 offset = getContentOffset();
    const Vec2 low = minContainerOffset();
    const Vec2 high = maxContainerOffset();
    const Size screen = eng::Director::getInstance()->getVisibleSize();
    const auto damp = [](float move, float position, float lo, float hi, float screenSize)
    {
        float overshoot = 0.0f;
        // Only a move further out is damped; a move back towards the limits keeps its full length.
        // The overshoot is measured before the move, so the step that crosses the limit is not yet
        // damped.
        if (position > hi && move > 0.0f)
        {
            overshoot = position - hi;
        }
        else if (position < lo && move < 0.0f)
        {
            overshoot = lo - position;
        }
        if (overshoot <= 0.0f || screenSize <= 0.0f)
        {
            return move;
        }
        // A full screen beyond the limit the content no longer follows the finger.
        const float room = std::max(0.0f, 1.0f - overshoot / screenSize);
        // On a screen of 1000, an overshoot of 200 leaves room 0.8, and 0.8 to the fifth power is
        // about 0.33, so a 10 point move becomes about 3.3.
        return move * std::pow(room, kOvershootDampingPower);
    };
    return Vec2(damp(delta.x, offset.x, low.x, high.x, screen.width),
                damp(delta.y, offset.y, low.y, high.y, screen.height));
}

void ScrollView::ccTouchEnded(Touch* touch, eng::Event* event)
{
    (void)event;
    endTouch(touch);
}

void ScrollView::ccTouchCancelled(Touch* touch, eng::Event* event)
{
    (void)event;
    endTouch(touch);
}

void ScrollView::endTouch(Touch* touch)
{
    if (!holds(touch))
    {
        return;
    }
    // This has to be read before the touch is erased, since the count changes on the next line.
    const bool singleDrag = m_touches.size() == 1 && m_dragging;
    std::erase_if(m_touches, [touch](const auto& held) { return held.get() == touch; });
    if (singleDrag)
    {
        // Clearing the spring speed makes glideAxis() work it out again from where the content was
        // let go. The velocity is kept, which is what makes the content glide on.
        m_springSpeed = Vec2();
    }
    if (m_touches.empty())
    {
        m_dragging = false;
        m_touchMoved = false;
        m_claimed = false;
    }
}

void ScrollView::onTouchesUnregistered()
{
    // No end event is needed for these touches. If they stayed in the list, update() would keep
    // returning early and the content would never glide or spring back.
    m_touches.clear();
    m_dragging = false;
    m_touchMoved = false;
    m_claimed = false;
}

// ---------------------------------------------------------------- per frame

void ScrollView::update(float dt)
{
    // The tweens run before the offset is read, so the glide starts from the position they leave.
    // A scale tween alone does not hold back the glide.
    runTweens(dt);
    // Fingers on the view (a drag or a pinch) move the content themselves.
    if (!m_touches.empty() || m_offsetTween.active)
    {
        return;
    }
    Vec2 offset = getContentOffset();
    const Vec2 low = minContainerOffset();
    const Vec2 high = maxContainerOffset();
    glideAxis(dt, offset.x, m_velocity.x, m_springSpeed.x, low.x, high.x);
    glideAxis(dt, offset.y, m_velocity.y, m_springSpeed.y, low.y, high.y);
    if (offset != getContentOffset())
    {
        m_pContainer->setPosition(limitIfRigid(offset));
    }
}

void ScrollView::glideAxis(float dt, float& position, float& velocity, float& springSpeed, float low,
                           float high) const
{
    float limit = 0.0f;
    // Friction and pull change the speed by a fixed share per call; only the position uses dt.
    // Inside the limits a speed of 100 becomes 92. At 10 points above the limit a speed of 300
    // gets a pull of -200 and becomes 100. A speed that would reverse or fall below kStopSpeed
    // becomes 0.
    if (velocity != 0.0f)
    {
        const float acceleration = beyondLimit(position, low, high, limit)
                                       ? (limit - position) * kOvershootPull
                                       : -velocity * kFriction;
        const float next = velocity + acceleration;
        velocity = (sameSign(next, velocity) && std::fabs(next) >= kStopSpeed) ? next : 0.0f;
        position += dt * velocity;
    }
    // The spring starts only once the glide has stopped beyond a limit. Otherwise its speed is
    // reset, so a later spring measures its own distance.
    if (velocity != 0.0f || !beyondLimit(position, low, high, limit))
    {
        springSpeed = 0.0f;
        return;
    }
    if (springSpeed == 0.0f)
    {
        // The speed is set once per spring: 40 points beyond the limit gives 200 points per
        // second, so the way back takes 0.2 s. Working it out anew each frame would shrink the
        // steps along with the distance and keep slowing the return.
        springSpeed = (limit - position) / kSpringBackSeconds;
    }
    const float step = springSpeed * dt;
    // A hair of slack so the last frame of the spring lands on the limit, not next to it.
    if (std::fabs(limit - position) <= std::fabs(step) * 1.001f || !sameSign(limit - position, springSpeed))
    {
        position = limit;
        springSpeed = 0.0f;
        return;
    }
    position += step;
}

void ScrollView::runTweens(float dt)
{
    if (m_scaleTween.active)
    {
        Tween& tween = m_scaleTween;
        // Capping the elapsed time makes the last step use t = 1 exactly, however long the frame
        // was, and ends the tween just below.
        tween.elapsed = std::min(tween.duration, tween.elapsed + dt);
        const float t = tween.elapsed / tween.duration;
        zoomAround(tween.from + (tween.to - tween.from) * t,
                   Vec2(m_viewSize.width * 0.5f, m_viewSize.height * 0.5f));
        tween.active = tween.elapsed < tween.duration;
    }
    // The offset tween runs after the scale tween, so when both are active its position replaces
    // the shift made by zoomAround().
    if (m_offsetTween.active)
    {
        Tween& tween = m_offsetTween;
        tween.elapsed = std::min(tween.duration, tween.elapsed + dt);
        const float t = tween.elapsed / tween.duration;
        m_pContainer->setPosition(Vec2::lerp(tween.fromOffset, tween.toOffset, t));
        tween.active = tween.elapsed < tween.duration;
    }
}
