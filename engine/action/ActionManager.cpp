#include "action/ActionManager.h"

#include "action/Action.h"
#include "base/Log.h"

#include <algorithm>
#include <utility>

namespace eng
{

namespace
{
bool contains(const std::vector<Action*>& actions, const Action* action)
{
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

/// Stops and lets go of actions already taken out of the manager, so whatever their
/// stop or destruction sets off finds the manager consistent.
void stopAndRelease(Action* action)
{
    action->stop();
    action->release();
}

void stopAndRelease(const std::vector<Action*>& actions)
{
    for (Action* action : actions)
    {
        stopAndRelease(action);
    }
}

/// Whether `action` is still registered with `target` (and, with `unpausedOnly`, may step).
template <class Targets>
bool isRegistered(const Targets& targets, Node* target, const Action* action, bool unpausedOnly)
{
    auto it = targets.find(target);
    return it != targets.end() && !(unpausedOnly && it->second.paused) && contains(it->second.actions, action);
}

} // namespace

ActionManager::~ActionManager()
{
    removeAllActions();
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (!action || !target)
    {
        log("ActionManager::addAction: no %s given", action ? "target" : "action");
        return;
    }
    if (Node* running = action->getTarget())
    {
        auto it = m_targets.find(running);
        if (it != m_targets.end() && contains(it->second.actions, action))
        {
            log("ActionManager::addAction: the action is already running");
            return;
        }
    }
    auto [it, created] = m_targets.try_emplace(target);
    if (created)
    {
        it->second.paused = paused;
        m_targetOrder.push_back(target);
    }
    action->retain();
    it->second.actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action)
{
    if (!action || !action->getTarget())
    {
        return;
    }
    Node* target = action->getTarget();
    auto it = m_targets.find(target);
    if (it == m_targets.end())
    {
        return;
    }
    std::vector<Action*>& actions = it->second.actions;
    auto found = std::find(actions.begin(), actions.end(), action);
    if (found == actions.end())
    {
        return;
    }
    actions.erase(found);
    ++m_changes;
    if (actions.empty())
    {
        m_targets.erase(it);
        std::erase(m_targetOrder, target);
    }
    stopAndRelease(action);
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    if (Action* action = getActionByTag(tag, target))
    {
        removeAction(action);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    auto it = m_targets.find(target);
    if (it == m_targets.end())
    {
        return;
    }
    std::vector<Action*> actions = std::move(it->second.actions);
    ++m_changes;
    m_targets.erase(it);
    std::erase(m_targetOrder, target);
    stopAndRelease(actions);
}

void ActionManager::removeAllActions()
{
    std::vector<Action*> actions;
    for (Node* target : m_targetOrder)
    {
        const std::vector<Action*>& list = m_targets.find(target)->second.actions;
        actions.insert(actions.end(), list.begin(), list.end());
    }
    ++m_changes;
    m_targets.clear();
    m_targetOrder.clear();
    stopAndRelease(actions);
}

Action* ActionManager::getActionByTag(int tag, Node* target) const
{
    if (tag == Action::kInvalidTag)
    {
        log("ActionManager::getActionByTag: %d is no tag", tag);
        return nullptr;
    }
    auto it = m_targets.find(target);
    if (it == m_targets.end())
    {
        return nullptr;
    }
    for (Action* action : it->second.actions)
    {
        if (action->getTag() == tag)
        {
            return action;
        }
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    auto it = m_targets.find(const_cast<Node*>(target));
    return it == m_targets.end() ? 0 : it->second.actions.size();
}

void ActionManager::pauseTarget(Node* target)
{
    // Like the scheduler, only targets with actions have a state to pause: every node that
    // leaves the scene passes here, and keeping them all would cost more than it saves.
    auto it = m_targets.find(target);
    if (it != m_targets.end())
    {
        it->second.paused = true;
        ++m_changes;
    }
}

void ActionManager::resumeTarget(Node* target)
{
    auto it = m_targets.find(target);
    if (it != m_targets.end())
    {
        it->second.paused = false;
    }
}

void ActionManager::update(float dt)
{
    // Step what runs now, in target order. Each action is held for the frame, so an action
    // removed meanwhile (by itself, another action, or its node going away) is never freed
    // under our feet; once anything was removed or paused, before each step it must still
    // be registered with its target. (An update from inside a step gets a list of its own.)
    std::vector<std::pair<Node*, Action*>> running = std::move(m_running);
    running.clear();
    for (Node* target : m_targetOrder)
    {
        const TargetEntry& entry = m_targets.find(target)->second;
        if (entry.paused)
        {
            continue;
        }
        for (Action* action : entry.actions)
        {
            action->retain();
            running.emplace_back(target, action);
        }
    }
    unsigned long long changes = m_changes;
    for (const auto& [target, action] : running)
    {
        if (m_changes != changes && !isRegistered(m_targets, target, action, true))
        {
            continue;
        }
        action->step(dt);
        if (!action->isDone())
        {
            continue;
        }
        if (m_changes == changes)
        {
            removeAction(action);
            // Its own removal alone leaves the rest of the list as sure as before.
            if (m_changes == changes + 1)
            {
                changes = m_changes;
            }
        }
        else if (isRegistered(m_targets, target, action, false))
        {
            removeAction(action);
        }
    }
    for (const auto& item : running)
    {
        item.second->release();
    }
    running.clear();
    m_running = std::move(running);
}

} // namespace eng
