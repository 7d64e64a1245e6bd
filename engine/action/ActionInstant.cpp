/*
 * Does its work in a single step: step() marks the action done and calls update(1), where each
 * class changes the node or calls its function. Groups such as Sequence call update() themselves,
 * without step(). The classes that change the node do nothing while no target is bound.
 */
#include "action/ActionInstant.h"

#include "node/Node.h"

#include <utility>

namespace eng
{

void ActionInstant::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    // Cleared so that the same action can be started again after it has run.
    m_done = false;
}

void ActionInstant::step(float dt)
{
    (void)dt;
    // Done before the work: the work may stop this action or end its node.
    m_done = true;
    update(1.0f);
}

// ---------------------------------------------------------------- calls

CallFunc* CallFunc::create(std::function<void()> function)
{
    return createAutoreleased<CallFunc>(std::move(function));
}

bool CallFunc::init(std::function<void()> function)
{
    m_function = std::move(function);
    return true;
}

void CallFunc::update(float t)
{
    (void)t;
    // Calling an empty std::function throws, so an action without a function does nothing.
    if (m_function)
    {
        m_function();
    }
}

CallFunc* CallFunc::clone() const
{
    return create(m_function);
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> function)
{
    return createAutoreleased<CallFuncN>(std::move(function));
}

bool CallFuncN::init(std::function<void(Node*)> function)
{
    m_function = std::move(function);
    return true;
}

void CallFuncN::update(float t)
{
    (void)t;
    if (m_function)
    {
        // The function may stop this action, so no member is touched after the call.
        m_function(m_target);
    }
}

CallFuncN* CallFuncN::clone() const
{
    return create(m_function);
}

// ---------------------------------------------------------------- visibility

Show* Show::create()
{
    return createAutoreleased<Show>();
}

void Show::update(float t)
{
    (void)t;
    if (m_target)
    {
        m_target->setVisible(true);
    }
}

Show* Show::clone() const
{
    return create();
}

// Hides the node even if it was already visible before Show ran.
ActionInstant* Show::reverse() const
{
    return Hide::create();
}

Hide* Hide::create()
{
    return createAutoreleased<Hide>();
}

void Hide::update(float t)
{
    (void)t;
    if (m_target)
    {
        m_target->setVisible(false);
    }
}

Hide* Hide::clone() const
{
    return create();
}

ActionInstant* Hide::reverse() const
{
    return Show::create();
}

ToggleVisibility* ToggleVisibility::create()
{
    return createAutoreleased<ToggleVisibility>();
}

void ToggleVisibility::update(float t)
{
    (void)t;
    if (m_target)
    {
        m_target->setVisible(!m_target->isVisible());
    }
}

ToggleVisibility* ToggleVisibility::clone() const
{
    return create();
}

// ---------------------------------------------------------------- place, remove

Place* Place::create(const Vec2& position)
{
    return createAutoreleased<Place>(position);
}

bool Place::init(const Vec2& position)
{
    m_position = position;
    return true;
}

// The old position is not kept, so Place has no reverse and a sequence holding one cannot be
// reversed.
void Place::update(float t)
{
    (void)t;
    if (m_target)
    {
        m_target->setPosition(m_position);
    }
}

Place* Place::clone() const
{
    return create(m_position);
}

RemoveSelf* RemoveSelf::create(bool cleanup)
{
    return createAutoreleased<RemoveSelf>(cleanup);
}

bool RemoveSelf::init(bool cleanup)
{
    m_cleanup = cleanup;
    return true;
}

void RemoveSelf::update(float t)
{
    (void)t;
    if (m_target)
    {
        // Comes last because it may stop this action and let go of the node.
        m_target->removeFromParentAndCleanup(m_cleanup);
    }
}

RemoveSelf* RemoveSelf::clone() const
{
    return create(m_cleanup);
}

} // namespace eng
