#pragma once

#include "core/Touch.h"

#include <cstdint>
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
///
/// Handlers are known by the object they belong to: `removeDelegate`, `setPriority` and
/// `isRegistered` accept the object itself or either of its delegate interfaces, so a class
/// that implements both interfaces is found whichever pointer it passes. One object holds
/// at most one registration; adding it again replaces the old one.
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
    /// Moves a handler to another priority; it keeps its place among equal priorities
    /// by the time it was added.
    void setPriority(int priority, const void* delegate);
    bool isRegistered(const void* delegate) const;
    /// The number of live registrations (pending additions included).
    size_t getDelegateCount() const;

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
        /// The whole object the delegate belongs to, and its other delegate interface if
        /// it has one; removal by any of the object's pointers finds the handler.
        const void* key = nullptr;
        const void* alias = nullptr;
        int priority = 0;
        /// Rises with every addition; the larger one is asked first at equal priority.
        uint64_t order = 0;
        bool swallows = false;
        std::vector<Touch*> claimed;
        bool removed = false;

        bool matches(const void* pointer) const
        {
            return pointer == key || pointer == alias || pointer == targeted || pointer == standard;
        }
        bool claims(const Touch* touch) const;
        void dropClaim(const Touch* touch);
    };

    /// Holds changes back while a dispatch runs; the outermost one applies them.
    class DispatchLock
    {
    public:
        explicit DispatchLock(TouchDispatcher& dispatcher);
        ~DispatchLock();
        DispatchLock(const DispatchLock&) = delete;
        DispatchLock& operator=(const DispatchLock&) = delete;

    private:
        TouchDispatcher& m_dispatcher;
    };

    void addHandler(Handler handler);
    void applyPendingChanges();
    void sortHandlers();
    Handler* findLive(const void* delegate);
    const Handler* findLive(const void* delegate) const;
    void dispatchTargeted(Phase phase, std::vector<Touch*>& touches);
    void dispatchStandard(Phase phase, const std::vector<Touch*>& touches);
    void forgetTouches(const std::vector<Touch*>& touches);

    std::vector<Handler> m_handlers;
    std::vector<Handler> m_toAdd;
    uint64_t m_nextOrder = 0;
    int m_dispatchDepth = 0;
    bool m_needsSort = false;
    bool m_dispatchEvents = true;
    Event m_event;
};

} // namespace eng
