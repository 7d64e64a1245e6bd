/*
 * Delivers touch phases by walking one sorted handler list twice: touch by touch over the targeted
 * handlers, then over the standard ones with the touches left. Callbacks may re-enter the
 * dispatcher, so while a depth counter is above zero entries are only flagged or changed in place,
 * and additions wait in a second list. When the outermost lock goes, flagged entries are erased,
 * waiting ones appended and the list sorted. Claims are raw touch pointers stored per handler.
 */
#include "core/TouchDispatcher.h"

#include "base/Log.h"

#include <algorithm>

namespace eng
{

bool TouchDispatcher::Handler::claims(const Touch* touch) const
{
    return std::find(claimed.begin(), claimed.end(), touch) != claimed.end();
}

// Removes every copy of the pointer, since a handler that calls claimTouch for itself inside
// ccTouchBegan and then returns true holds the touch twice.
void TouchDispatcher::Handler::dropClaim(const Touch* touch)
{
    claimed.erase(std::remove(claimed.begin(), claimed.end(), touch), claimed.end());
}

TouchDispatcher::DispatchLock::DispatchLock(TouchDispatcher& dispatcher) : m_dispatcher(dispatcher)
{
    ++m_dispatcher.m_dispatchDepth;
}

TouchDispatcher::DispatchLock::~DispatchLock()
{
    // Nested locks only lower the count: the end of a claimTouch made inside a dispatch takes it
    // from 2 to 1, and the changes wait for the outer lock.
    if (--m_dispatcher.m_dispatchDepth == 0)
    {
        m_dispatcher.applyPendingChanges();
    }
}

void TouchDispatcher::addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, bool swallowsTouches)
{
    if (!delegate)
    {
        return;
    }
    Handler handler;
    handler.targeted = delegate;
    // The cast to const void* yields the address of the complete object. Both casts are done here
    // because removal gets an untyped pointer, which can be compared but not cast.
    handler.key = dynamic_cast<const void*>(delegate);
    handler.alias = dynamic_cast<StandardTouchDelegate*>(delegate);
    handler.priority = priority;
    handler.swallows = swallowsTouches;
    addHandler(std::move(handler));
}

void TouchDispatcher::addStandardDelegate(StandardTouchDelegate* delegate, int priority)
{
    if (!delegate)
    {
        return;
    }
    Handler handler;
    handler.standard = delegate;
    handler.key = dynamic_cast<const void*>(delegate);
    handler.alias = dynamic_cast<TargetedTouchDelegate*>(delegate);
    handler.priority = priority;
    addHandler(std::move(handler));
}

void TouchDispatcher::addHandler(Handler handler)
{
    // Drops the old registration with its claims; the new one takes a fresh order number, so
    // adding again also moves it to the front of its priority.
    removeDelegate(handler.key);
    handler.order = m_nextOrder++;
    if (m_dispatchDepth > 0)
    {
        m_toAdd.push_back(std::move(handler));
        return;
    }
    m_handlers.push_back(std::move(handler));
    sortHandlers();
}

void TouchDispatcher::removeDelegate(const void* delegate)
{
    // Null would match any handler with an empty alias or interface field.
    if (!delegate)
    {
        return;
    }
    std::erase_if(m_toAdd, [delegate](const Handler& h) { return h.matches(delegate); });
    if (m_dispatchDepth == 0)
    {
        std::erase_if(m_handlers, [delegate](const Handler& h) { return h.matches(delegate); });
        return;
    }
    // The running dispatch walks m_handlers by index, so it is only marked here.
    for (Handler& handler : m_handlers)
    {
        if (handler.matches(delegate))
        {
            handler.removed = true;
            handler.claimed.clear();
        }
    }
}

void TouchDispatcher::removeAllDelegates()
{
    m_toAdd.clear();
    if (m_dispatchDepth == 0)
    {
        m_handlers.clear();
        return;
    }
    for (Handler& handler : m_handlers)
    {
        handler.removed = true;
        handler.claimed.clear();
    }
}

void TouchDispatcher::setPriority(int priority, const void* delegate)
{
    Handler* handler = findLive(delegate);
    if (!handler)
    {
        return;
    }
    handler->priority = priority;
    if (m_dispatchDepth > 0)
    {
        // Sorting now would shift entries under the running index walk, so a handler could be
        // skipped or asked twice.
        m_needsSort = true;
        return;
    }
    sortHandlers();
}

bool TouchDispatcher::isRegistered(const void* delegate) const
{
    return delegate && findLive(delegate) != nullptr;
}

size_t TouchDispatcher::getDelegateCount() const
{
    const auto live = std::count_if(m_handlers.begin(), m_handlers.end(), [](const Handler& h) { return !h.removed; });
    return static_cast<size_t>(live) + m_toAdd.size();
}

TouchDispatcher::Handler* TouchDispatcher::findLive(const void* delegate)
{
    return const_cast<Handler*>(static_cast<const TouchDispatcher*>(this)->findLive(delegate));
}

const TouchDispatcher::Handler* TouchDispatcher::findLive(const void* delegate) const
{
    for (const std::vector<Handler>* list : {&m_handlers, &m_toAdd})
    {
        for (const Handler& handler : *list)
        {
            if (!handler.removed && handler.matches(delegate))
            {
                return &handler;
            }
        }
    }
    return nullptr;
}

void TouchDispatcher::claimTouch(Touch* touch, TargetedTouchDelegate* owner)
{
    if (!touch || !owner)
    {
        return;
    }
    // The lock keeps m_handlers from being resized or sorted, so ownerHandler stays valid through
    // the cancel callbacks, even when no dispatch is running.
    DispatchLock lock(*this);
    Handler* ownerHandler = nullptr;
    for (Handler& handler : m_handlers)
    {
        if (!handler.removed && handler.targeted == owner)
        {
            ownerHandler = &handler;
        }
    }
    if (!ownerHandler)
    {
        log("TouchDispatcher: claimTouch by a handler that is not registered");
        return;
    }
    // Index walk: a cancelled handler may add or remove handlers, which only queues changes.
    for (size_t i = 0; i < m_handlers.size(); ++i)
    {
        Handler& handler = m_handlers[i];
        if (&handler == ownerHandler || handler.removed || !handler.targeted || !handler.claims(touch))
        {
            continue;
        }
        // Dropped before the call, so a nested claimTouch from the callback does not cancel the
        // same touch here again.
        handler.dropClaim(touch);
        handler.targeted->ccTouchCancelled(touch, &m_event);
    }
    if (!ownerHandler->removed && !ownerHandler->claims(touch))
    {
        ownerHandler->claimed.push_back(touch);
    }
}

void TouchDispatcher::dispatch(Phase phase, const std::vector<Touch*>& touches)
{
    if (!m_dispatchEvents || touches.empty())
    {
        return;
    }
    DispatchLock lock(*this);
    // A copy, because the targeted pass shrinks it while forgetTouches needs the full list. If a
    // swallowing handler claims A out of A and B, standard handlers get only B, yet claims on both
    // are cleared at the end.
    std::vector<Touch*> unswallowed = touches;
    dispatchTargeted(phase, unswallowed);
    if (!unswallowed.empty())
    {
        dispatchStandard(phase, unswallowed);
    }
    if (phase == Phase::Ended || phase == Phase::Cancelled)
    {
        forgetTouches(touches);
    }
}

void TouchDispatcher::dispatchTargeted(Phase phase, std::vector<Touch*>& touches)
{
    std::vector<Touch*> unswallowed;
    for (Touch* touch : touches)
    {
        bool swallowed = false;
        for (size_t i = 0; i < m_handlers.size() && !swallowed; ++i)
        {
            Handler& handler = m_handlers[i];
            if (handler.removed || !handler.targeted)
            {
                continue;
            }
            if (phase == Phase::Began)
            {
                if (!handler.targeted->ccTouchBegan(touch, &m_event))
                {
                    continue;
                }
                // A handler may unregister itself in ccTouchBegan; its claim is then not stored,
                // but the touch still counts as swallowed below if the handler swallows.
                if (!handler.removed)
                {
                    handler.claimed.push_back(touch);
                }
            }
            else
            {
                if (!handler.claims(touch))
                {
                    continue;
                }
                switch (phase)
                {
                case Phase::Moved:
                    handler.targeted->ccTouchMoved(touch, &m_event);
                    break;
                case Phase::Ended:
                    // The claim goes first, so a claimTouch made from the callback cannot send
                    // this handler a cancel for a touch that has ended.
                    handler.dropClaim(touch);
                    handler.targeted->ccTouchEnded(touch, &m_event);
                    break;
                case Phase::Cancelled:
                    handler.dropClaim(touch);
                    handler.targeted->ccTouchCancelled(touch, &m_event);
                    break;
                case Phase::Began:
                    break;
                }
            }
            swallowed = handler.swallows;
        }
        if (!swallowed)
        {
            unswallowed.push_back(touch);
        }
    }
    touches = std::move(unswallowed);
}

void TouchDispatcher::dispatchStandard(Phase phase, const std::vector<Touch*>& touches)
{
    for (size_t i = 0; i < m_handlers.size(); ++i)
    {
        Handler& handler = m_handlers[i];
        if (handler.removed || !handler.standard)
        {
            continue;
        }
        switch (phase)
        {
        case Phase::Began:
            handler.standard->ccTouchesBegan(touches, &m_event);
            break;
        case Phase::Moved:
            handler.standard->ccTouchesMoved(touches, &m_event);
            break;
        case Phase::Ended:
            handler.standard->ccTouchesEnded(touches, &m_event);
            break;
        case Phase::Cancelled:
            handler.standard->ccTouchesCancelled(touches, &m_event);
            break;
        }
    }
}

// Clears claims the walk did not reach, such as one behind a swallowing handler after priorities
// changed mid-touch. Left behind, the raw pointer could match a later touch allocated at the same
// address.
void TouchDispatcher::forgetTouches(const std::vector<Touch*>& touches)
{
    for (Handler& handler : m_handlers)
    {
        for (const Touch* touch : touches)
        {
            handler.dropClaim(touch);
        }
    }
}

void TouchDispatcher::applyPendingChanges()
{
    const bool changed = !m_toAdd.empty() || m_needsSort ||
                         std::any_of(m_handlers.begin(), m_handlers.end(), [](const Handler& h) { return h.removed; });
    if (!changed)
    {
        return;
    }
    // Flagged entries go before the waiting ones come in, so a handler replaced during the
    // dispatch is not listed twice.
    std::erase_if(m_handlers, [](const Handler& h) { return h.removed; });
    for (Handler& handler : m_toAdd)
    {
        m_handlers.push_back(std::move(handler));
    }
    m_toAdd.clear();
    sortHandlers();
}

void TouchDispatcher::sortHandlers()
{
    std::stable_sort(m_handlers.begin(), m_handlers.end(), [](const Handler& a, const Handler& b) {
        // Priorities 0, 0 and -1 with orders 3, 5 and 4 end up as orders 4, 5, 3: the lowest
        // priority number first, then newer before older.
        return a.priority != b.priority ? a.priority < b.priority : a.order > b.order;
    });
    m_needsSort = false;
}

} // namespace eng
