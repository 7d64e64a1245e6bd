#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace eng
{

class Action;
class Node;

/// Owns the running actions of every node and steps them once per frame (the director
/// schedules it after all node updates). An action retained here lives until it is done
/// or removed; removing actions from inside an action's step is safe.
class ActionManager
{
public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

private:
    struct TargetEntry
    {
        std::vector<Action*> actions; // retained
        bool paused = false;
    };

    std::unordered_map<Node*, TargetEntry> m_targets;
    std::vector<Node*> m_targetOrder; // stepping order: order of first action
    // Counts removals and pauses: while it stands still during an update, every action
    // taken for the frame is still registered and may step, with no lookup to prove it.
    unsigned long long m_changes = 0;
    std::vector<std::pair<Node*, Action*>> m_running; // the frame's list, kept for its room
};

} // namespace eng
