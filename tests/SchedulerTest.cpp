/*
 * Drives a scheduler by hand with fixed time steps and counts the callbacks that run. Per-frame
 * updates are keyed by a target's address and ordered by priority; timers are keyed by target and
 * name, with an interval and optionally a repeat count and delay. The later tests change the
 * schedule between frames or from inside a callback, where the order of calls within one frame
 * decides the result.
 */
#include "core/Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using eng::Scheduler;

namespace
{
void runFrames(Scheduler& s, int frames, float dt = 1.0f / 60.0f)
{
    for (int i = 0; i < frames; ++i)
    {
        s.update(dt);
    }
}
} // namespace

TEST(Scheduler, UpdatesRunInPriorityOrderThenInSchedulingOrder)
{
    Scheduler s;
    std::string order;
    int a = 0, b = 0, c = 0, d = 0;
    // Lower numbers run first: b at -5, then c and d at 0 in the order they were added, then a at
    // 10, although a was added first.
    s.scheduleUpdate(&a, 10, [&](float) { order += 'a'; });
    s.scheduleUpdate(&b, -5, [&](float) { order += 'b'; });
    s.scheduleUpdate(&c, 0, [&](float) { order += 'c'; });
    s.scheduleUpdate(&d, 0, [&](float) { order += 'd'; });
    s.update(0.016f);
    EXPECT_EQ(order, "bcda");
}

TEST(Scheduler, TimerFiresAtItsIntervalWithTheElapsedTime)
{
    Scheduler s;
    int target = 0;
    std::vector<float> calls;
    s.schedule(&target, "tick", [&](float elapsed) { calls.push_back(elapsed); }, 1.0f);
    // 59 frames make 0.983 s, just short of the interval. The next two reach 1.017 s, which leaves
    // room for float rounding around exactly 1 s.
    runFrames(s, 59, 1.0f / 60.0f);
    EXPECT_TRUE(calls.empty());
    runFrames(s, 2, 1.0f / 60.0f); // passes 1 s
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(calls[0], 1.0f, 1.0f / 60.0f + 1e-4f);
    // Brings the total to 181 frames, about 3.017 s, so the calls due near 2 s and 3 s have both
    // come.
    runFrames(s, 120, 1.0f / 60.0f);
    ASSERT_EQ(calls.size(), 3u);
    // Each call gets the time since the one before, not since scheduling.
    EXPECT_NEAR(calls[1], 1.0f, 1.0f / 60.0f + 1e-4f);
    EXPECT_NEAR(calls[2], 1.0f, 1.0f / 60.0f + 1e-4f);
}

TEST(Scheduler, TimerWithRepeatAndDelayRunsRepeatPlusOneTimes)
{
    Scheduler s;
    int target = 0;
    int calls = 0;
    // Interval 0.5 s, repeat 2, delay 1 s: the calls fall due near 1.0, 1.5 and 2.0 s, which makes
    // three.
    s.schedule(&target, "t", [&](float) { ++calls; }, 0.5f, 2, 1.0f);
    runFrames(s, 49, 0.02f); // 0.98 s: still in the delay
    EXPECT_EQ(calls, 0);
    runFrames(s, 2, 0.02f); // past 1.0 s
    EXPECT_EQ(calls, 1);
    // Another 4 s would hold eight intervals, so stopping at three calls shows that the repeat
    // count ended the timer.
    runFrames(s, 200, 0.02f);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(s.isScheduled(&target, "t"));
}

TEST(Scheduler, LongFrameFiresOnceNotOncePerMissedInterval)
{
    Scheduler s;
    int target = 0;
    std::vector<float> calls;
    s.schedule(&target, "tick", [&](float elapsed) { calls.push_back(elapsed); }, 1.0f);
    s.update(10.0f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(calls[0], 10.0f);
}

TEST(Scheduler, ScheduleOnceAfterDelay)
{
    Scheduler s;
    int target = 0;
    int calls = 0;
    s.scheduleOnce(&target, "once", [&](float) { ++calls; }, 0.05f);
    s.update(0.04f);
    EXPECT_EQ(calls, 0);
    s.update(0.02f);
    EXPECT_EQ(calls, 1);
    // Ten default frames are about 0.17 s, over three times the delay, and still bring no second
    // call.
    runFrames(s, 10);
    EXPECT_EQ(calls, 1);
}

TEST(Scheduler, PausedTargetDoesNotRunUntilResumed)
{
    Scheduler s;
    int target = 0;
    int updates = 0, ticks = 0;
    s.scheduleUpdate(&target, 0, [&](float) { ++updates; });
    // An interval of 0 fires on every frame, so two frames after resuming give two ticks.
    s.schedule(&target, "t", [&](float) { ++ticks; }, 0.0f);
    s.pauseTarget(&target);
    EXPECT_TRUE(s.isTargetPaused(&target));
    runFrames(s, 5);
    EXPECT_EQ(updates + ticks, 0);
    s.resumeTarget(&target);
    runFrames(s, 2);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(ticks, 2);
}

TEST(Scheduler, UnschedulingFromInsideCallbacksIsSafe)
{
    Scheduler s;
    int self = 0, other = 0, timerTarget = 0;
    int selfCalls = 0, otherCalls = 0, timerCalls = 0;
    // The first update removes itself and the one after it, in the same frame.
    s.scheduleUpdate(&self, 0, [&](float) {
        ++selfCalls;
        s.unscheduleUpdate(&self);
        s.unscheduleUpdate(&other);
        s.unscheduleAllForTarget(&timerTarget);
    });
    // Priority 1 puts this after self, so it is removed before its turn in the first frame.
    s.scheduleUpdate(&other, 1, [&](float) { ++otherCalls; });
    s.schedule(&timerTarget, "t", [&](float) { ++timerCalls; }, 0.0f);
    runFrames(s, 3);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(otherCalls, 0);
    EXPECT_EQ(timerCalls, 0);
    EXPECT_FALSE(s.hasUpdate(&self));
}

TEST(Scheduler, TimerUnschedulingItselfAndAddingAnother)
{
    Scheduler s;
    int target = 0;
    int first = 0, second = 0;
    s.schedule(&target, "first", [&](float) {
        ++first;
        s.unschedule(&target, "first");
        s.schedule(&target, "second", [&](float) { ++second; }, 0.0f);
    }, 0.0f);
    s.update(0.1f);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0); // added during the frame: runs from the next one
    s.update(0.1f);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(Scheduler, ReschedulingUpdateReplacesIt)
{
    Scheduler s;
    int target = 0;
    int oldCalls = 0, newCalls = 0;
    s.scheduleUpdate(&target, 0, [&](float) { ++oldCalls; });
    // The same target replaces its earlier entry even though the priority differs; it does not
    // gain a second one.
    s.scheduleUpdate(&target, 5, [&](float) { ++newCalls; });
    s.update(0.1f);
    EXPECT_EQ(oldCalls, 0);
    EXPECT_EQ(newCalls, 1);
}
