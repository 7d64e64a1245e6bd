#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng
{

/// Runs per-frame updates and timed callbacks. Everything is keyed by an opaque target
/// pointer (usually a node), which can be paused and resumed as a whole.
///
/// Per-frame updates run in ascending priority (negative first); at equal priority in the
/// order they were scheduled. Timed callbacks run after all updates. Scheduling and
/// unscheduling from inside any callback is safe: removals take effect at once (the removed
/// callback is not called again, even later in the same frame), additions run from the next frame.
class Scheduler
{
public:
    using Callback = std::function<void(float dt)>;
    static constexpr unsigned kRepeatForever = 0xFFFFFFFEu;
    /// Priority of the action manager's update: after every node update.
    static constexpr int kSystemPriority = 1 << 30;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// Calls `callback(dt)` every frame. One per-frame update per target: scheduling again
    /// replaces the callback and the priority.
    void scheduleUpdate(const void* target, int priority, Callback callback, bool paused = false);
    void unscheduleUpdate(const void* target);

    /// Calls `callback(elapsed)` every `interval` seconds (0: every frame), after an initial
    /// `delay`, `repeat` + 1 times in all (kRepeatForever: without end). `elapsed` is the time
    /// since the previous call. One timer per (target, key): scheduling it again only updates
    /// its interval.
    void schedule(const void* target, const std::string& key, Callback callback, float interval,
                  unsigned repeat = kRepeatForever, float delay = 0.0f, bool paused = false);
    /// Calls `callback` once after `delay` seconds.
    void scheduleOnce(const void* target, const std::string& key, Callback callback, float delay);
    void unschedule(const void* target, const std::string& key);
    /// Removes the target's per-frame update and all its timers.
    void unscheduleAllForTarget(const void* target);
    void unscheduleAll();

    bool isScheduled(const void* target, const std::string& key) const;
    bool hasUpdate(const void* target) const;

    void pauseTarget(const void* target);
    void resumeTarget(const void* target);
    bool isTargetPaused(const void* target) const;

    /// Multiplies every dt (1 by default).
    void setTimeScale(float scale) { m_timeScale = scale; }
    float getTimeScale() const { return m_timeScale; }

    /// One frame: updates in priority order, then timers.
    void update(float dt);

private:
    struct UpdateEntry
    {
        const void* target;
        int priority;
        uint64_t order;
        Callback callback;
        bool paused;
        bool removed;
    };
    struct Timer
    {
        const void* target;
        std::string key;
        Callback callback;
        float interval;
        float delay;
        unsigned repeat;
        unsigned timesExecuted;
        float elapsed;
        float sinceLastCall;
        bool useDelay;
        bool paused;
        bool removed;
    };

    void sweep();
    void runTimer(size_t index, float dt);
    void setPaused(const void* target, bool paused);
    UpdateEntry* findUpdate(const void* target);
    Timer* findTimer(const void* target, const std::string& key);

    std::vector<UpdateEntry> m_updates;
    std::vector<UpdateEntry> m_pendingUpdates;
    std::vector<Timer> m_timers;
    std::vector<Timer> m_pendingTimers;
    uint64_t m_nextOrder = 0;
    int m_dispatchDepth = 0;
    bool m_needsSweep = false;
    float m_timeScale = 1.0f;
};

} // namespace eng
