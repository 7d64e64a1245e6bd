/*
 * Calls per-frame updates in priority order, then timers, for targets known only by their address.
 * While a dispatch runs, the active lists keep their size and order: removals only set a mark, and
 * new entries wait in the pending lists. `sweep` erases the marked entries and merges the pending
 * ones once `m_dispatchDepth` is back to zero. This is what lets a callback schedule, pause or
 * unschedule anything, itself included.
 */
#include "core/Scheduler.h"

#include <algorithm>

namespace eng
{

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

// Searches the pending list too and skips marked entries, so a target has at most one live update.
// The pointer is good only until the lists next change.
Scheduler::UpdateEntry* Scheduler::findUpdate(const void* target)
{
    for (auto* list : {&m_updates, &m_pendingUpdates})
    {
        for (UpdateEntry& e : *list)
        {
            if (e.target == target && !e.removed)
            {
                return &e;
            }
        }
    }
    return nullptr;
}

Scheduler::Timer* Scheduler::findTimer(const void* target, const std::string& key)
{
    for (auto* list : {&m_timers, &m_pendingTimers})
    {
        for (Timer& t : *list)
        {
            if (t.target == target && t.key == key && !t.removed)
            {
                return &t;
            }
        }
    }
    return nullptr;
}

void Scheduler::scheduleUpdate(const void* target, int priority, Callback callback, bool paused)
{
    if (UpdateEntry* existing = findUpdate(target))
    {
        // With the same priority the entry keeps its place and is changed directly. During a
        // dispatch its callback may be the one running, so the entry is marked and a new one is
        // queued.
        if (existing->priority == priority && m_dispatchDepth == 0)
        {
            existing->callback = std::move(callback);
            existing->paused = paused;
            return;
        }
        existing->removed = true;
        m_needsSweep = true;
    }
    UpdateEntry entry{target, priority, m_nextOrder++, std::move(callback), paused, false};
    if (m_dispatchDepth > 0)
    {
        // Joins at the sweep that ends the dispatch, so its first call comes with the next update.
        m_pendingUpdates.push_back(std::move(entry));
        return;
    }
    sweep();
    // `upper_bound` inserts after entries of equal priority, so they run in the order they were
    // scheduled: 0 added to {0, 0, 5} lands at index 2.
    const auto at = std::upper_bound(m_updates.begin(), m_updates.end(), entry,
                                     [](const UpdateEntry& a, const UpdateEntry& b) { return a.priority < b.priority; });
    m_updates.insert(at, std::move(entry));
}

void Scheduler::unscheduleUpdate(const void* target)
{
    if (UpdateEntry* entry = findUpdate(target))
    {
        entry->removed = true;
        m_needsSweep = true;
        sweep();
    }
}

void Scheduler::schedule(const void* target, const std::string& key, Callback callback, float interval,
                         unsigned repeat, float delay, bool paused)
{
    if (Timer* existing = findTimer(target, key))
    {
        // For a live target and key only the interval changes; the callback, repeat count, delay
        // and paused state passed in are ignored.
        existing->interval = interval;
        return;
    }
    Timer timer{target, key, std::move(callback), interval, delay, repeat, 0, 0.0f, 0.0f, delay > 0.0f, paused, false};
    (m_dispatchDepth > 0 ? m_pendingTimers : m_timers).push_back(std::move(timer));
}

void Scheduler::scheduleOnce(const void* target, const std::string& key, Callback callback, float delay)
{
    // Repeat 0 means one call. Without a delay it comes with the next update.
    schedule(target, key, std::move(callback), 0.0f, 0, delay, false);
}

void Scheduler::unschedule(const void* target, const std::string& key)
{
    if (Timer* timer = findTimer(target, key))
    {
        timer->removed = true;
        m_needsSweep = true;
        sweep();
    }
}

// The pending lists are marked as well, so nothing the target queued during this dispatch starts
// after it.
void Scheduler::unscheduleAllForTarget(const void* target)
{
    for (auto* list : {&m_updates, &m_pendingUpdates})
    {
        for (UpdateEntry& e : *list)
        {
            if (e.target == target)
            {
                e.removed = true;
                m_needsSweep = true;
            }
        }
    }
    for (auto* list : {&m_timers, &m_pendingTimers})
    {
        for (Timer& t : *list)
        {
            if (t.target == target)
            {
                t.removed = true;
                m_needsSweep = true;
            }
        }
    }
    sweep();
}

void Scheduler::unscheduleAll()
{
    for (auto* list : {&m_updates, &m_pendingUpdates})
    {
        for (UpdateEntry& e : *list)
        {
            e.removed = true;
        }
    }
    for (auto* list : {&m_timers, &m_pendingTimers})
    {
        for (Timer& t : *list)
        {
            t.removed = true;
        }
    }
    m_needsSweep = true;
    sweep();
}

bool Scheduler::isScheduled(const void* target, const std::string& key) const
{
    return const_cast<Scheduler*>(this)->findTimer(target, key) != nullptr;
}

bool Scheduler::hasUpdate(const void* target) const
{
    return const_cast<Scheduler*>(this)->findUpdate(target) != nullptr;
}

void Scheduler::pauseTarget(const void* target)
{
    setPaused(target, true);
}

void Scheduler::resumeTarget(const void* target)
{
    setPaused(target, false);
}

// Affects only what is scheduled now; entries added later bring their own paused state.
void Scheduler::setPaused(const void* target, bool paused)
{
    for (auto* list : {&m_updates, &m_pendingUpdates})
    {
        for (UpdateEntry& e : *list)
        {
            if (e.target == target)
            {
                e.paused = paused;
            }
        }
    }
    for (auto* list : {&m_timers, &m_pendingTimers})
    {
        for (Timer& t : *list)
        {
            if (t.target == target)
            {
                t.paused = paused;
            }
        }
    }
}

// The first live entry answers, updates before timers; a target with none counts as not paused.
bool Scheduler::isTargetPaused(const void* target) const
{
    for (const auto* list : {&m_updates, &m_pendingUpdates})
    {
        for (const UpdateEntry& e : *list)
        {
            if (e.target == target && !e.removed)
            {
                return e.paused;
            }
        }
    }
    for (const auto* list : {&m_timers, &m_pendingTimers})
    {
        for (const Timer& t : *list)
        {
            if (t.target == target && !t.removed)
            {
                return t.paused;
            }
        }
    }
    return false;
}

void Scheduler::update(float dt)
{
    // Scaled once here, so timers and updates share one clock, and so do actions, which run as a
    // scheduled update.
    dt *= m_timeScale;
    ++m_dispatchDepth;
    // Indexes, not iterators: callbacks only append to the pending lists, never to these.
    // Called in place, not copied: while a dispatch is under way an entry is only marked
    // removed or paused (erased by the sweep after it) and a new callback for the same
    // target goes to the pending list, so the one running is never replaced or destroyed.
    for (size_t i = 0; i < m_updates.size(); ++i)
    {
        if (!m_updates[i].removed && !m_updates[i].paused)
        {
            m_updates[i].callback(dt);
        }
    }
    for (size_t i = 0; i < m_timers.size(); ++i)
    {
        if (!m_timers[i].removed && !m_timers[i].paused)
        {
            runTimer(i, dt);
        }
    }
    --m_dispatchDepth;
    // Set even if nothing was removed, because queuing a new entry does not set it and the pending
    // lists must still be merged.
    m_needsSweep = true;
    sweep();
}

void Scheduler::runTimer(size_t index, float dt)
{
    Timer& timer = m_timers[index];
    timer.elapsed += dt;
    timer.sinceLastCall += dt;
    // A positive delay replaces the interval for the first call only. With interval 0.5 and steps
    // of 0.2 the timer fires at 0.6, passes 0.6 to the callback and carries 0.1 over, which keeps
    // the average rhythm.
    const float due = timer.useDelay ? timer.delay : timer.interval;
    if (timer.elapsed < due)
    {
        return;
    }
    timer.elapsed -= due;
    // After a long frame (or a pause) fire once, not once per missed interval.
    if (timer.elapsed >= timer.interval)
    {
        // Interval 0.5 and one step of 1.7 leave 1.2, which is dropped. An interval of 0 always
        // ends here and so fires on each update.
        timer.elapsed = 0.0f;
    }
    timer.useDelay = false;
    const float sinceLast = timer.sinceLastCall;
    timer.sinceLastCall = 0.0f;
    ++timer.timesExecuted;
    // `repeat` counts the calls after the first: with 2, the third call makes 3 > 2 and ends the
    // timer.
    const bool finished = timer.repeat != kRepeatForever && timer.timesExecuted > timer.repeat;
    if (finished)
    {
        // Marked before the callback runs, so the callback can schedule the same key again:
        // `findTimer` no longer sees this entry.
        timer.removed = true;
    }
    // In place, as the updates are: a dispatch never erases or replaces a timer's callback.
    timer.callback(sinceLast); // `timer` is not to be used after the call
}

void Scheduler::sweep()
{
    // A no-op inside a dispatch, where the marks alone keep removed entries from being called.
    if (m_dispatchDepth > 0 || !m_needsSweep)
    {
        return;
    }
    m_needsSweep = false;
    std::erase_if(m_updates, [](const UpdateEntry& e) { return e.removed; });
    std::erase_if(m_timers, [](const Timer& t) { return t.removed; });
    for (UpdateEntry& entry : m_pendingUpdates)
    {
        // Removed before it ever became active, so it is dropped with the `clear` below.
        if (entry.removed)
        {
            continue;
        }
        // Merged one by one in the order they were queued, which keeps that order among equal
        // priorities.
        const auto at = std::upper_bound(m_updates.begin(), m_updates.end(), entry,
                                         [](const UpdateEntry& a, const UpdateEntry& b) { return a.priority < b.priority; });
        m_updates.insert(at, std::move(entry));
    }
    m_pendingUpdates.clear();
    for (Timer& timer : m_pendingTimers)
    {
        if (!timer.removed)
        {
            m_timers.push_back(std::move(timer));
        }
    }
    m_pendingTimers.clear();
}

} // namespace eng
