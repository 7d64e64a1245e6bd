#pragma once

#include "base/RefPtr.h"
#include "node/Layer.h"

#include <vector>

/// The game's scrollable viewport: a layer of the view size that shows a part of its
/// container node, clipped to the view rectangle, and lets the player drag, fling and
/// pinch it.
///
/// Offsets are the container's position in the view's space. The largest offset is (0, 0)
/// (container's bottom left at the view's bottom left); the smallest is the view size minus
/// the scaled container size on each axis, never above 0 (a container smaller than the view
/// rests at 0).
///
/// Touches: a targeted handler that never swallows, at the layer's touch priority, so the
/// buttons under a drag still see the touch. Once a touch has travelled more than
/// `kClaimDistance` points from where it began, the view takes it away from every other
/// handler (they get a cancel). Screens that put buttons inside set a priority below the
/// buttons' (the screens use -129), so the view is asked first. While a pop window that is
/// not the view's own is open, the view takes no touch: the window is modal.
///
/// After release, the content glides on with its last velocity, which loses 8 % per frame;
/// content beyond a limit is pulled back and then springs to the limit in
/// `kSpringBackSeconds` at a constant speed.
class ScrollView : public eng::Layer
{
public:
    enum class Direction
    {
        Horizontal,
        Vertical,
        Both
    };

    /// Points a touch must travel from its start before the view claims it.
    static constexpr float kClaimDistance = 10.0f;
    /// Time of the spring back from beyond a limit once the content has stopped.
    static constexpr float kSpringBackSeconds = 0.2f;
    /// Time of an animated `setContentOffset` or `setZoomScale`.
    static constexpr float kAnimationSeconds = 0.15f;
    /// Share of the velocity lost per frame while gliding inside the limits.
    static constexpr float kFriction = 0.08f;
    /// Pull towards the limit per point of overshoot while gliding beyond it.
    static constexpr float kOvershootPull = 20.0f;
    /// Exponent of the drag damping beyond a limit.
    static constexpr float kOvershootDampingPower = 5.0f;
    /// Below this speed (points per second) gliding stops.
    static constexpr float kStopSpeed = 1.0f;

    /// A view of `viewSize` showing `container` (a new empty node when null).
    static ScrollView* create(const eng::Size& viewSize, eng::Node* container = nullptr);
    bool init() override;
    bool init(const eng::Size& viewSize, eng::Node* container);

    eng::Node* getContainer() const { return m_pContainer.get(); }
    /// Shows `container` instead of the current one, at offset (0, 0).
    void setContainer(eng::Node* container);

    /// The view rectangle is (0, 0, view size) in this node's space.
    void setViewSize(const eng::Size& size);
    const eng::Size& getViewSize() const { return m_viewSize; }

    /// Moves the content to `offset`, at once or over `kAnimationSeconds`. Without bounce the
    /// offset is kept inside the limits. Stops any gliding.
    void setContentOffset(const eng::Vec2& offset, bool animated = false);
    /// Moves the content to `offset` in a straight line over `seconds`.
    void setContentOffsetInDuration(const eng::Vec2& offset, float seconds);
    eng::Vec2 getContentOffset() const;
    eng::Vec2 minContainerOffset() const;
    eng::Vec2 maxContainerOffset() const;

    /// Scales the container within [min scale, max scale], keeping the content point at
    /// the view's centre in place.
    void setZoomScale(float scale, bool animated = false);
    void setZoomScaleInDuration(float scale, float seconds);
    float getZoomScale() const;
    /// The zoom range; both 1 by default, so a pinch does nothing.
    void setMinScale(float scale);
    void setMaxScale(float scale);
    float getMinScale() const { return m_minScale; }
    float getMaxScale() const { return m_maxScale; }

    void setDirection(Direction direction) { m_direction = direction; }
    Direction getDirection() const { return m_direction; }
    /// With bounce off the content never leaves its limits (default on).
    void setBounceable(bool bounceable) { m_bounceable = bounceable; }
    bool isBounceable() const { return m_bounceable; }
    /// Drawing is clipped to the view rectangle (default on).
    void setClippingToBounds(bool clipping) { m_clippingToBounds = clipping; }
    bool isClippingToBounds() const { return m_clippingToBounds; }

    /// Whether any part of `node` (normally a descendant of the container) shows in the view.
    bool isNodeVisible(const eng::Node* node) const;

    /// One finger is held on the view.
    bool isDragging() const { return m_dragging; }
    /// The held touch has moved since it began.
    bool isTouchMoved() const { return m_touchMoved; }
    /// Points per second, in the view's space.
    eng::Vec2 getVelocity() const { return m_velocity; }

    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;
    void ccTouchMoved(eng::Touch* touch, eng::Event* event) override;
    void ccTouchEnded(eng::Touch* touch, eng::Event* event) override;
    void ccTouchCancelled(eng::Touch* touch, eng::Event* event) override;

    void update(float dt) override;
    void visit(eng::Renderer& renderer, const eng::AffineTransform& parentTransform) override;

protected:
    void onTouchesUnregistered() override;

private:
    /// A straight-line move of the offset or the scale, run by `update`.
    struct Tween
    {
        bool active = false;
        float from = 0.0f;
        float to = 0.0f;
        eng::Vec2 fromOffset;
        eng::Vec2 toOffset;
        float duration = 0.0f;
        float elapsed = 0.0f;
    };

    eng::Rect viewRectInWorld() const;
    bool isShownWithAncestors() const;
    /// A pop window that is not the view's own is open over the screen.
    bool isUnderWindow() const;
    bool holds(const eng::Touch* touch) const;
    void dragBy(eng::Touch* touch);
    void pinch();
    void endTouch(eng::Touch* touch);
    /// The move restricted to the scroll direction.
    eng::Vec2 restrict(const eng::Vec2& delta) const;
    /// Shrinks a move that takes the content further beyond a limit.
    eng::Vec2 dampOvershoot(const eng::Vec2& delta) const;
    /// Without bounce: the offset kept inside the limits.
    eng::Vec2 limitIfRigid(const eng::Vec2& offset) const;
    /// Glides and springs back one axis for one frame.
    void glideAxis(float dt, float& position, float& velocity, float& springSpeed, float low,
                   float high) const;
    /// Sets the scale and shifts the offset so the view point `anchor` keeps its content.
    void zoomAround(float scale, const eng::Vec2& anchor);
    float clampScale(float scale) const;
    void stopMotion();
    void runTweens(float dt);

    eng::RefPtr<eng::Node> m_pContainer;
    eng::Size m_viewSize;
    Direction m_direction = Direction::Both;
    bool m_bounceable = true;
    bool m_clippingToBounds = true;
    float m_minScale = 1.0f;
    float m_maxScale = 1.0f;

    std::vector<eng::RefPtr<eng::Touch>> m_touches;
    /// World positions of the held touch.
    eng::Vec2 m_lastTouchPoint;
    eng::Vec2 m_touchStart;
    double m_lastMoveTime = 0.0;
    bool m_dragging = false;
    bool m_touchMoved = false;
    bool m_claimed = false;
    /// Pinch: finger distance and scale when the second finger came down.
    float m_touchLength = 0.0f;
    float m_pinchStartScale = 1.0f;

    eng::Vec2 m_velocity;
    /// Constant speed of the spring back per axis, fixed when it starts (0: not springing).
    eng::Vec2 m_springSpeed;

    Tween m_offsetTween;
    Tween m_scaleTween;
};
