#pragma once

#include "core/Touch.h"

#include <vector>

namespace eng
{

/// Routes touches to handlers.
///
/// Targeted handlers are asked first, in ascending priority (lower number first); among
/// equal priorities the most recently added handler is asked first, so a child registered
/// after its parent (a window's menu after the window) sees touches before it. A handler
/// that claims a touch (`ccTouchBegan` returns true) gets its moves, end and cancel; a
/// swallowing handler that claims a touch hides it from every handler after it. Standard
/// handlers then get the touches nobody swallowed, in the same order.
///
/// Adding or removing handlers while a touch is dispatched is safe: the change applies once
/// the dispatch is over, and a removed handler is not called again meanwhile.
class TouchDispatcher
{
public:
    TouchDispatcher() = default;
    TouchDispatcher(const TouchDispatcher&) = delete;
    TouchDispatcher& operator=(const TouchDispatcher&) = delete;

    void addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, bool swallowsTouches);
    void addStandardDelegate(StandardTouchDelegate* delegate, int priority);
    void removeDelegate(const void* delegate);
    void removeAllDelegates();
    void setPriority(int priority, const void* delegate);
    bool isRegistered(const void* delegate) const;

    /// Takes `touch` away from every handler that claimed it but `owner`; they get
    /// `ccTouchCancelled`. `owner` becomes the touch's only claimant.
    void claimTouch(Touch* touch, TargetedTouchDelegate* owner);

    /// Turns dispatching off and on (the director does while a scene changes).
    void setDispatchEvents(bool enabled) { m_dispatchEvents = enabled; }
    bool isDispatchEvents() const { return m_dispatchEvents; }

    enum class Phase
    {
        Began,
        Moved,
        Ended,
        Cancelled
    };
    /// Delivers one phase of the given touches.
    void dispatch(Phase phase, const std::vector<Touch*>& touches);

private:
    struct Handler
    {
        TargetedTouchDelegate* targeted = nullptr;
        StandardTouchDelegate* standard = nullptr;
        const void* key = nullptr;
        int priority = 0;
        bool swallows = false;
        std::vector<Touch*> claimed;
        bool removed = false;
    };

    void insertHandler(Handler handler);
    void applyPendingChanges();
    void dispatchTargeted(Phase phase, std::vector<Touch*>& touches);
    void dispatchStandard(Phase phase, const std::vector<Touch*>& touches);

    std::vector<Handler> m_handlers;
    std::vector<Handler> m_toAdd;
    std::vector<const void*> m_toRemove;
    bool m_locked = false;
    bool m_dispatchEvents = true;
    bool m_removeAllPending = false;
};

} // namespace eng
