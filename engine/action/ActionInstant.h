#pragma once

#include "action/Action.h"
#include "base/Geometry.h"

#include <functional>

namespace eng
{

/// An action that does its work at once, on its first step (or when a sequence reaches it).
class ActionInstant : public FiniteTimeAction
{
public:
    bool init() { return true; }
    void startWithTarget(Node* target) override;
    /// Applies the action once; any dt.
    void step(float dt) override;
    bool isDone() const override { return m_done; }
    ActionInstant* clone() const override = 0;

private:
    bool m_done = false;
};

/// Calls a function (with no arguments). Its reverse calls it too.
class CallFunc : public ActionInstant
{
public:
    static CallFunc* create(std::function<void()> function);
    bool init(std::function<void()> function);
    void update(float t) override;
    CallFunc* clone() const override;
    CallFunc* reverse() const override { return clone(); }

private:
    std::function<void()> m_function;
};

/// Calls a function with the action's node. Its reverse calls it too.
class CallFuncN : public ActionInstant
{
public:
    static CallFuncN* create(std::function<void(Node*)> function);
    bool init(std::function<void(Node*)> function);
    void update(float t) override;
    CallFuncN* clone() const override;
    CallFuncN* reverse() const override { return clone(); }

private:
    std::function<void(Node*)> m_function;
};

/// Makes the node visible.
class Show : public ActionInstant
{
public:
    static Show* create();
    void update(float t) override;
    Show* clone() const override;
    ActionInstant* reverse() const override;
};

/// Makes the node invisible.
class Hide : public ActionInstant
{
public:
    static Hide* create();
    void update(float t) override;
    Hide* clone() const override;
    ActionInstant* reverse() const override;
};

/// Flips the node's visibility.
class ToggleVisibility : public ActionInstant
{
public:
    static ToggleVisibility* create();
    void update(float t) override;
    ToggleVisibility* clone() const override;
    ToggleVisibility* reverse() const override { return clone(); }
};

/// Puts the node at a position.
class Place : public ActionInstant
{
public:
    static Place* create(const Vec2& position);
    bool init(const Vec2& position);
    void update(float t) override;
    Place* clone() const override;

private:
    Vec2 m_position;
};

/// Removes the node from its parent (by default with cleanup, which stops its actions,
/// this one included). The node may be gone once this has run.
class RemoveSelf : public ActionInstant
{
public:
    static RemoveSelf* create(bool cleanup = true);
    bool init(bool cleanup);
    void update(float t) override;
    RemoveSelf* clone() const override;

private:
    bool m_cleanup = true;
};

} // namespace eng
