#pragma once

#include "base/Ref.h"

namespace eng
{

class Node;

/// Something that changes a node over time. The action manager steps it every frame
/// while its target runs; finished actions are dropped.
class Action : public Ref
{
public:
    static constexpr int kInvalidTag = -1;

    /// Binds the action to `target` and resets its progress.
    virtual void startWithTarget(Node* target);
    /// Called when the action finishes or is removed; the target is forgotten.
    virtual void stop();
    virtual bool isDone() const { return true; }
    /// Advances by `dt` seconds.
    virtual void step(float dt) = 0;
    /// Applies progress `t` (0 to 1).
    virtual void update(float t) { (void)t; }
    /// A fresh action that does the same, unstarted.
    virtual Action* clone() const = 0;

    Node* getTarget() const { return m_target; }
    Node* getOriginalTarget() const { return m_originalTarget; }
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    Node* m_target = nullptr;
    Node* m_originalTarget = nullptr;
    int m_tag = kInvalidTag;
};

/// An action with a length in seconds (0 for instant ones).
class FiniteTimeAction : public Action
{
public:
    float getDuration() const { return m_duration; }
    void setDuration(float duration) { m_duration = duration; }
    /// The action that undoes this one, where that makes sense; null otherwise.
    virtual FiniteTimeAction* reverse() const { return nullptr; }
    FiniteTimeAction* clone() const override = 0;

protected:
    float m_duration = 0.0f;
};

} // namespace eng
