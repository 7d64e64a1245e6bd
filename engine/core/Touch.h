#pragma once

#include "base/Geometry.h"
#include "base/Ref.h"

#include <vector>

namespace eng
{

/// One finger (or mouse button) on the screen. Locations are in design points with the
/// origin at the bottom left, the space of a scene's root.
class Touch : public Ref
{
public:
    Touch(int id, const Vec2& location) : m_id(id), m_location(location), m_previous(location), m_start(location) {}

    int getID() const { return m_id; }
    Vec2 getLocation() const { return m_location; }
    Vec2 getPreviousLocation() const { return m_previous; }
    Vec2 getStartLocation() const { return m_start; }
    Vec2 getDelta() const { return m_location - m_previous; }

    void moveTo(const Vec2& location)
    {
        m_previous = m_location;
        m_location = location;
    }

private:
    int m_id;
    Vec2 m_location;
    Vec2 m_previous;
    Vec2 m_start;
};

/// The touch event handed to handlers beside the touch itself (reserved for later data).
class Event
{
};

/// A handler that sees touches one at a time. `ccTouchBegan` returning true claims the
/// touch: its moves, end and cancel then go to this handler.
class TargetedTouchDelegate
{
public:
    virtual ~TargetedTouchDelegate() = default;
    virtual bool ccTouchBegan(Touch* touch, Event* event) = 0;
    virtual void ccTouchMoved(Touch* touch, Event* event) { (void)touch, (void)event; }
    virtual void ccTouchEnded(Touch* touch, Event* event) { (void)touch, (void)event; }
    virtual void ccTouchCancelled(Touch* touch, Event* event) { (void)touch, (void)event; }
};

/// A handler that sees every touch of a phase together, after the targeted handlers.
class StandardTouchDelegate
{
public:
    virtual ~StandardTouchDelegate() = default;
    virtual void ccTouchesBegan(const std::vector<Touch*>& touches, Event* event) { (void)touches, (void)event; }
    virtual void ccTouchesMoved(const std::vector<Touch*>& touches, Event* event) { (void)touches, (void)event; }
    virtual void ccTouchesEnded(const std::vector<Touch*>& touches, Event* event) { (void)touches, (void)event; }
    virtual void ccTouchesCancelled(const std::vector<Touch*>& touches, Event* event) { (void)touches, (void)event; }
};

} // namespace eng
