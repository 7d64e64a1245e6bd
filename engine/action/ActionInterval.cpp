/*
 * Runs actions that last some time. step() adds up the seconds, progress() turns them into 0 to 1,
 * and update() applies that to the node. Groups and repeats never step their parts: they start,
 * update and stop them from their own progress, so one clock drives a whole tree. The tweens from
 * MoveTo to TintBy describe a node property through read(), write() and endValue(). Work done in
 * update() may stop the very action running it, which shows as a null m_target, so groups look at
 * that before they touch a finished part again.
 */
#include "action/ActionInterval.h"

#include "base/Log.h"
#include "node/Node.h"

#include <algorithm>
#include <cmath>

namespace eng
{

namespace
{
// An empty list passes: the group then has length 0 and is done after its first step.
bool hasNullPart(const std::vector<FiniteTimeAction*>& parts, const char* owner)
{
    if (std::find(parts.begin(), parts.end(), nullptr) == parts.end())
    {
        return false;
    }
    log("%s: a part is missing", owner);
    return true;
}

// Cloning each part keeps the progress of the copy apart from that of the original. The copies
// stay raw only until init() of the new group wraps them in RefPtr.
std::vector<FiniteTimeAction*> clonedParts(const std::vector<RefPtr<FiniteTimeAction>>& parts)
{
    std::vector<FiniteTimeAction*> copies;
    copies.reserve(parts.size());
    for (const RefPtr<FiniteTimeAction>& part : parts)
    {
        copies.push_back(part->clone());
    }
    return copies;
}

/// Whether `time` (seconds) has reached `end`, within the rounding slack.
bool reached(double time, double end)
{
    return time >= end - kActionTimeEpsilon;
}

// Rounds, then clamps before the cast: 254.6 gives 255, and so does a fade that overshoots to 270,
// which a bare cast would wrap to 14.
uint8_t toChannel(float value)
{
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}
} // namespace

// ---------------------------------------------------------------- ActionInterval

bool ActionInterval::init(float duration)
{
    // Negated so that NaN, which fails the comparison, is refused along with negative lengths.
    // Zero is accepted.
    if (!(duration >= 0.0f))
    {
        log("ActionInterval: bad duration %g", static_cast<double>(duration));
        return false;
    }
    m_duration = duration;
    return true;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    m_elapsed = 0.0;
    m_firstTick = true;
}

void ActionInterval::step(float dt)
{
    // The first step drops its dt and applies the starting state. With steps of 0.1 and a length
    // of 0.2, progress goes 0, 0.5, 1 over three steps.
    if (m_firstTick)
    {
        m_firstTick = false;
        m_elapsed = 0.0;
    }
    else
    {
        m_elapsed += dt;
    }
    update(progress());
}

bool ActionInterval::isDone() const
{
    // Without the first-tick test a zero-length action would count as done before its only
    // update().
    return !m_firstTick && reached(m_elapsed, m_duration);
}

float ActionInterval::progress() const
{
    // Time within the slack of the end gives exactly 1, the value that MoveBy and RotateTo test
    // for to land on their goal. A zero length also returns here at time 0 instead of dividing 0
    // by 0.
    if (reached(m_elapsed, m_duration))
    {
        return 1.0f;
    }
    return static_cast<float>(std::clamp(m_elapsed / m_duration, 0.0, 1.0));
}

// ---------------------------------------------------------------- Sequence

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> parts)
{
    return create(std::vector<FiniteTimeAction*>(parts));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& parts)
{
    return createAutoreleased<Sequence>(parts);
}

bool Sequence::init(const std::vector<FiniteTimeAction*>& parts)
{
    if (hasNullPart(parts, "Sequence"))
    {
        return false;
    }
    // m_ends holds the running end time of each part, index for index with m_parts: lengths of
    // 0.5, 0 and 1 give 0.5, 0.5 and 1.5.
    double end = 0.0;
    for (FiniteTimeAction* part : parts)
    {
        end += part->getDuration();
        m_parts.emplace_back(part);
        m_ends.push_back(end);
    }
    return ActionInterval::init(static_cast<float>(end));
}

// No part is started here. update() starts each one when its turn comes, so that it begins from
// the state the parts before it left on the node.
void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_current = 0;
    m_currentStarted = false;
}

void Sequence::stop()
{
    // Only the running part needs a stop: earlier ones were stopped by update() as they ended, and
    // later ones have not started.
    if (m_current < m_parts.size() && m_currentStarted)
    {
        m_parts[m_current]->stop();
    }
    m_currentStarted = false;
    // Standing past the last part keeps a later update() from starting anything until
    // startWithTarget() rewinds.
    m_current = m_parts.size();
    ActionInterval::stop();
}

// For parts of 1 and 2 seconds and t = 0.5, now is 1.5: the first part gets update(1) and stop(),
// then the second is started and gets (1.5 - 1) / 2 = 0.25. One call can pass through several
// parts, so a long frame skips none.
void Sequence::update(float t)
{
    const double now = t >= 1.0f ? m_duration : std::max(0.0f, t) * static_cast<double>(m_duration);
    // Finish every part whose end has passed, then give the one running now its share.
    // A part may stop this sequence (e.g. by removing the node): m_target turns null.
    while (m_current < m_parts.size())
    {
        FiniteTimeAction* part = m_parts[m_current].get();
        if (!m_currentStarted)
        {
            m_currentStarted = true;
            part->startWithTarget(m_target);
        }
        const double end = m_ends[m_current];
        // At t = 1 the remaining parts are finished whatever the rounding of their end times says.
        if (t >= 1.0f || reached(now, end))
        {
            part->update(1.0f);
            // stop() has by now stopped this part and moved m_current to the end; going on would
            // stop the part twice and push m_current past the size.
            if (!m_target)
            {
                return;
            }
            part->stop();
            m_currentStarted = false;
            ++m_current;
            continue;
        }
        // A zero-length part ends at the same moment as the one before it, so it is finished above
        // in the same call and does not reach this division.
        const double duration = part->getDuration();
        const double begin = end - duration;
        part->update(static_cast<float>(std::clamp((now - begin) / duration, 0.0, 1.0)));
        return;
    }
}

Sequence* Sequence::clone() const
{
    return create(clonedParts(m_parts));
}

// Undoes the parts from last to first. One part without a reverse, such as Place, makes the whole
// result null, since the others alone would not undo the sequence.
Sequence* Sequence::reverse() const
{
    std::vector<FiniteTimeAction*> reversed;
    for (auto it = m_parts.rbegin(); it != m_parts.rend(); ++it)
    {
        FiniteTimeAction* part = (*it)->reverse();
        if (!part)
        {
            return nullptr;
        }
        reversed.push_back(part);
    }
    return create(reversed);
}

// ---------------------------------------------------------------- Spawn

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> parts)
{
    return create(std::vector<FiniteTimeAction*>(parts));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& parts)
{
    return createAutoreleased<Spawn>(parts);
}

bool Spawn::init(const std::vector<FiniteTimeAction*>& parts)
{
    if (hasNullPart(parts, "Spawn"))
    {
        return false;
    }
    float longest = 0.0f;
    for (FiniteTimeAction* part : parts)
    {
        longest = std::max(longest, part->getDuration());
        m_parts.emplace_back(part);
    }
    // Marked finished until started, so stop() on a spawn that never ran leaves its parts alone.
    m_finished.assign(m_parts.size(), true);
    return ActionInterval::init(longest);
}

// Unlike in a sequence, the parts all start here, before any of them has been updated.
void Spawn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_finished.assign(m_parts.size(), false);
    for (const RefPtr<FiniteTimeAction>& part : m_parts)
    {
        part->startWithTarget(target);
    }
}

void Spawn::stop()
{
    for (size_t i = 0; i < m_parts.size(); ++i)
    {
        if (!m_finished[i])
        {
            // The flag is set before the call, so a stop() that comes back in through the part
            // does not stop it again.
            m_finished[i] = true;
            m_parts[i]->stop();
        }
    }
    ActionInterval::stop();
}

// Each part runs on its own length: with parts of 1 and 4 seconds and t = 0.5, now is 2, so the
// short one is finished and the long one gets 0.5.
void Spawn::update(float t)
{
    const double now = t >= 1.0f ? m_duration : std::max(0.0f, t) * static_cast<double>(m_duration);
    for (size_t i = 0; i < m_parts.size(); ++i)
    {
        // Without this a finished CallFunc would call its function again on each later step.
        if (m_finished[i])
        {
            continue;
        }
        FiniteTimeAction* part = m_parts[i].get();
        const double duration = part->getDuration();
        if (t >= 1.0f || reached(now, duration))
        {
            part->update(1.0f);
            // The part has stopped the spawn, and stop() has already flagged and stopped whatever
            // was unfinished.
            if (!m_target)
            {
                return;
            }
            m_finished[i] = true;
            part->stop();
            continue;
        }
        part->update(static_cast<float>(now / duration));
        // An unfinished part can end the spawn too, for example a nested sequence that reaches a
        // RemoveSelf; the parts after it must then be left alone.
        if (!m_target)
        {
            return;
        }
    }
}

Spawn* Spawn::clone() const
{
    return create(clonedParts(m_parts));
}

Spawn* Spawn::reverse() const
{
    std::vector<FiniteTimeAction*> reversed;
    for (const RefPtr<FiniteTimeAction>& part : m_parts)
    {
        FiniteTimeAction* back = part->reverse();
        if (!back)
        {
            return nullptr;
        }
        // Parts that start together must end together when played backwards. With lengths of 2 and
        // 0.5, the short one waits 1.5 seconds before its reverse runs.
        const float lead = m_duration - part->getDuration();
        reversed.push_back(lead > 0.0f ? Sequence::create({DelayTime::create(lead), back}) : back);
    }
    return create(reversed);
}

// ---------------------------------------------------------------- Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times)
{
    return createAutoreleased<Repeat>(action, times);
}

bool Repeat::init(FiniteTimeAction* action, unsigned times)
{
    if (!action)
    {
        log("Repeat: no action given");
        return false;
    }
    m_inner = action;
    m_times = times;
    // Zero times gives length 0, and update() then never starts the inner action.
    return ActionInterval::init(action->getDuration() * static_cast<float>(times));
}

// update() starts the inner action at the head of each run, so a relative move sets out again from
// where the run before it ended.
void Repeat::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_completed = 0;
    m_innerStarted = false;
}

void Repeat::stop()
{
    if (m_innerStarted)
    {
        m_innerStarted = false;
        m_inner->stop();
    }
    // Counting all runs as completed keeps a later update() from starting another one.
    m_completed = m_times;
    ActionInterval::stop();
}

// With 3 times and t = 0.5, runs is 1.5: the first run is finished and the second gets 0.5. Runs
// passed over in a long frame are still started, played to their end and stopped one by one.
void Repeat::update(float t)
{
    const double cycle = m_inner->getDuration();
    // Progress in runs of the inner action: 2.5 is half way through the third run.
    const double runs = t >= 1.0f ? m_times : std::max(0.0f, t) * static_cast<double>(m_times);
    // Turns the slack from seconds into runs. An inner action of length 0 gets a slack of one
    // whole run, which avoids dividing by zero.
    const double slack = cycle > 0.0 ? kActionTimeEpsilon / cycle : 1.0;
    while (m_completed < m_times)
    {
        if (!m_innerStarted)
        {
            m_innerStarted = true;
            m_inner->startWithTarget(m_target);
        }
        if (t >= 1.0f || runs >= m_completed + 1.0 - slack)
        {
            m_inner->update(1.0f);
            // stop() has already stopped the inner action and filled m_completed, so nothing is
            // left to do.
            if (!m_target)
            {
                return;
            }
            m_innerStarted = false;
            m_inner->stop();
            ++m_completed;
            continue;
        }
        m_inner->update(static_cast<float>(std::clamp(runs - m_completed, 0.0, 1.0)));
        return;
    }
}

Repeat* Repeat::clone() const
{
    return create(m_inner->clone(), m_times);
}

// The runs are alike, so reversing the inner action is enough.
Repeat* Repeat::reverse() const
{
    FiniteTimeAction* back = m_inner->reverse();
    return back ? create(back, m_times) : nullptr;
}

// ---------------------------------------------------------------- RepeatForever

RepeatForever* RepeatForever::create(FiniteTimeAction* action)
{
    return createAutoreleased<RepeatForever>(action);
}

bool RepeatForever::init(FiniteTimeAction* action)
{
    // A zero-length inner action would take nothing off the elapsed time and keep the loop in
    // step() going for ever. The negated test refuses NaN as well.
    if (!action || !(action->getDuration() > 0.0f))
    {
        log("RepeatForever: %s", action ? "the action must last some time" : "no action given");
        return false;
    }
    m_inner = action;
    return true;
}

void RepeatForever::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    m_elapsed = 0.0;
    m_firstTick = true;
    m_inner->startWithTarget(target);
}

void RepeatForever::stop()
{
    // A null target means this is not running, so the inner action is not stopped a second time.
    if (m_target)
    {
        m_inner->stop();
    }
    Action::stop();
}

// m_elapsed counts within the current run. With a cycle of 0.5 and 0.4 elapsed, a dt of 0.2 ends
// the run, starts the next and gives it (0.6 - 0.5) / 0.5 = 0.2. A dt longer than the cycle plays
// several runs in one call.
void RepeatForever::step(float dt)
{
    if (m_firstTick)
    {
        m_firstTick = false;
    }
    else
    {
        m_elapsed += dt;
    }
    const double cycle = m_inner->getDuration();
    while (reached(m_elapsed, cycle))
    {
        m_inner->update(1.0f);
        // The end of a run may have stopped this action, and restarting the inner one would need
        // the target that is now gone.
        if (!m_target)
        {
            return;
        }
        m_inner->stop();
        // The surplus carries into the next run so that runs do not drift. The slack can end a run
        // slightly early, which would leave a negative time; max() turns that into 0.
        m_elapsed = std::max(0.0, m_elapsed - cycle);
        m_inner->startWithTarget(m_target);
    }
    m_inner->update(static_cast<float>(m_elapsed / cycle));
}

RepeatForever* RepeatForever::clone() const
{
    return create(m_inner->clone());
}

RepeatForever* RepeatForever::reverse() const
{
    FiniteTimeAction* back = m_inner->reverse();
    return back ? create(back) : nullptr;
}

// ---------------------------------------------------------------- DelayTime

DelayTime* DelayTime::create(float duration)
{
    return createAutoreleased<DelayTime>(duration);
}

DelayTime* DelayTime::clone() const
{
    return create(m_duration);
}

// A wait has no direction, so a copy serves as its reverse.
DelayTime* DelayTime::reverse() const
{
    return clone();
}

// ---------------------------------------------------------------- MoveTo / MoveBy

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    return createAutoreleased<MoveTo>(duration, position);
}

bool MoveTo::init(float duration, const Vec2& position)
{
    m_goal = position;
    return ActionInterval::init(duration);
}

MoveTo* MoveTo::clone() const
{
    return create(m_duration, m_goal);
}

Vec2 MoveTo::read(const Node& node) const
{
    return node.getPosition();
}

void MoveTo::write(Node& node, const Vec2& value) const
{
    node.setPosition(value);
}

Vec2 MoveTo::endValue(const Vec2&) const
{
    return m_goal;
}

MoveBy* MoveBy::create(float duration, const Vec2& offset)
{
    return createAutoreleased<MoveBy>(duration, offset);
}

void MoveBy::startWithTarget(Node* target)
{
    MoveTo::startWithTarget(target);
    // m_from must be set by the base call before it is copied. With both equal, the first update()
    // sees no outside movement unless the node has moved since the start.
    m_previous = m_from;
}

// Starting at x = 10 with an offset of 100, t = 0.5 puts the node at 60. If something else then
// pushes it to 65, m_from becomes 15 and the last step lands on 115, so two moves on one node add
// up.
void MoveBy::update(float t)
{
    if (!m_target)
    {
        return;
    }
    // Carry along what others moved since our last step; alone, this adds nothing and the
    // last step lands exactly on start + offset.
    m_from += m_target->getPosition() - m_previous;
    // m_goal is an offset here, not a position as in MoveTo.
    m_previous = t == 1.0f ? m_from + m_goal : m_from + m_goal * t;
    m_target->setPosition(m_previous);
}

MoveBy* MoveBy::clone() const
{
    return create(m_duration, m_goal);
}

MoveBy* MoveBy::reverse() const
{
    return create(m_duration, -m_goal);
}

// ---------------------------------------------------------------- RotateTo / RotateBy

RotateTo* RotateTo::create(float duration, float degrees)
{
    return createAutoreleased<RotateTo>(duration, degrees);
}

bool RotateTo::init(float duration, float degrees)
{
    m_goal = degrees;
    return ActionInterval::init(duration);
}

void RotateTo::update(float t)
{
    // The turn runs to an angle equal to the goal modulo 360; the end is the goal itself.
    if (t == 1.0f && m_target)
    {
        write(*m_target, m_goal);
        return;
    }
    // An overshooting ease gives t above 1 in mid-run, and those values must go through the tween;
    // that is why the test above is for exactly 1.
    PropertyTween<float>::update(t);
}

RotateTo* RotateTo::clone() const
{
    return create(m_duration, m_goal);
}

float RotateTo::read(const Node& node) const
{
    return node.getRotation();
}

void RotateTo::write(Node& node, const float& value) const
{
    node.setRotation(value);
}

// std::fmod keeps the sign of its first argument, so the result lies between -360 and 360 and one
// correction is enough. From 350 to a goal of 10 it is -340, which becomes +20: the tween heads
// for 370 and update() writes 10 at the end.
float RotateTo::endValue(const float& from) const
{
    // The shortest turn, in (-180, 180].
    float turn = std::fmod(m_goal - from, 360.0f);
    if (turn > 180.0f)
    {
        turn -= 360.0f;
    }
    else if (turn <= -180.0f)
    {
        turn += 360.0f;
    }
    return from + turn;
}

RotateBy* RotateBy::create(float duration, float degrees)
{
    return createAutoreleased<RotateBy>(duration, degrees);
}

bool RotateBy::init(float duration, float degrees)
{
    m_angle = degrees;
    return ActionInterval::init(duration);
}

RotateBy* RotateBy::clone() const
{
    return create(m_duration, m_angle);
}

RotateBy* RotateBy::reverse() const
{
    return create(m_duration, -m_angle);
}

float RotateBy::read(const Node& node) const
{
    return node.getRotation();
}

void RotateBy::write(Node& node, const float& value) const
{
    node.setRotation(value);
}

// ---------------------------------------------------------------- ScaleTo / ScaleBy

ScaleTo* ScaleTo::create(float duration, float scale)
{
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY)
{
    return createAutoreleased<ScaleTo>(duration, scaleX, scaleY);
}

bool ScaleTo::init(float duration, float scaleX, float scaleY)
{
    m_goal = Vec2(scaleX, scaleY);
    return ActionInterval::init(duration);
}

ScaleTo* ScaleTo::clone() const
{
    return create(m_duration, m_goal.x, m_goal.y);
}

Vec2 ScaleTo::read(const Node& node) const
{
    return {node.getScaleX(), node.getScaleY()};
}

void ScaleTo::write(Node& node, const Vec2& value) const
{
    node.setScaleX(value.x);
    node.setScaleY(value.y);
}

Vec2 ScaleTo::endValue(const Vec2&) const
{
    return m_goal;
}

ScaleBy* ScaleBy::create(float duration, float scale)
{
    return create(duration, scale, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY)
{
    return createAutoreleased<ScaleBy>(duration, scaleX, scaleY);
}

ScaleBy* ScaleBy::clone() const
{
    return create(m_duration, m_goal.x, m_goal.y);
}

// A factor is undone by one over it: (2, 0.5) by (0.5, 2). A factor of 0 cannot be undone and
// gives null, which in turn makes the reverse of a sequence holding it null.
ScaleBy* ScaleBy::reverse() const
{
    if (m_goal.x == 0.0f || m_goal.y == 0.0f)
    {
        return nullptr;
    }
    return create(m_duration, 1.0f / m_goal.x, 1.0f / m_goal.y);
}

// ---------------------------------------------------------------- FadeTo / FadeIn / FadeOut

FadeTo* FadeTo::create(float duration, uint8_t opacity)
{
    return createAutoreleased<FadeTo>(duration, opacity);
}

bool FadeTo::init(float duration, uint8_t opacity)
{
    m_goal = opacity;
    return ActionInterval::init(duration);
}

FadeTo* FadeTo::clone() const
{
    return create(m_duration, m_goal);
}

float FadeTo::read(const Node& node) const
{
    return node.getOpacity();
}

void FadeTo::write(Node& node, const float& value) const
{
    node.setOpacity(toChannel(value));
}

float FadeTo::endValue(const float&) const
{
    return m_goal;
}

FadeIn* FadeIn::create(float duration)
{
    // The goal is fixed at full opacity, so clone() needs only the length.
    return createAutoreleased<FadeIn>(duration, uint8_t{255});
}

FadeIn* FadeIn::clone() const
{
    return create(m_duration);
}

// Fades to 0, not to the opacity the node had before the fade in.
FadeTo* FadeIn::reverse() const
{
    return FadeOut::create(m_duration);
}

FadeOut* FadeOut::create(float duration)
{
    return createAutoreleased<FadeOut>(duration, uint8_t{0});
}

FadeOut* FadeOut::clone() const
{
    return create(m_duration);
}

FadeTo* FadeOut::reverse() const
{
    return FadeIn::create(m_duration);
}

// ---------------------------------------------------------------- TintTo / TintBy

namespace
{
// Floats can hold the shades between two colours, and values outside 0 to 255 while a curve
// overshoots, until writeTint() rounds and clamps them.
TintValue toTint(const Color3B& color)
{
    return {static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b)};
}

void writeTint(Node& node, const TintValue& value)
{
    node.setColor({toChannel(value.r), toChannel(value.g), toChannel(value.b)});
}
} // namespace

TintTo* TintTo::create(float duration, const Color3B& color)
{
    return createAutoreleased<TintTo>(duration, color);
}

bool TintTo::init(float duration, const Color3B& color)
{
    m_goal = color;
    return ActionInterval::init(duration);
}

TintTo* TintTo::clone() const
{
    return create(m_duration, m_goal);
}

TintValue TintTo::read(const Node& node) const
{
    return toTint(node.getColor());
}

void TintTo::write(Node& node, const TintValue& value) const
{
    writeTint(node, value);
}

TintValue TintTo::endValue(const TintValue&) const
{
    return toTint(m_goal);
}

TintBy* TintBy::create(float duration, int16_t deltaR, int16_t deltaG, int16_t deltaB)
{
    return createAutoreleased<TintBy>(duration, deltaR, deltaG, deltaB);
}

// The changes are signed and wider than a channel, so that a full swing of 255 fits in either
// direction.
bool TintBy::init(float duration, int16_t deltaR, int16_t deltaG, int16_t deltaB)
{
    m_deltaR = deltaR;
    m_deltaG = deltaG;
    m_deltaB = deltaB;
    return ActionInterval::init(duration);
}

TintBy* TintBy::clone() const
{
    return create(m_duration, m_deltaR, m_deltaG, m_deltaB);
}

TintBy* TintBy::reverse() const
{
    // Negating an int16_t yields an int, hence the casts back.
    return create(m_duration, static_cast<int16_t>(-m_deltaR), static_cast<int16_t>(-m_deltaG),
                  static_cast<int16_t>(-m_deltaB));
}

TintValue TintBy::read(const Node& node) const
{
    return toTint(node.getColor());
}

void TintBy::write(Node& node, const TintValue& value) const
{
    writeTint(node, value);
}

// Red at 200 with a change of +100 ends at 255, not 300.
TintValue TintBy::endValue(const TintValue& from) const
{
    // The end is a colour the node can show, so the last step lands on it exactly.
    return {std::clamp(from.r + m_deltaR, 0.0f, 255.0f), std::clamp(from.g + m_deltaG, 0.0f, 255.0f),
            std::clamp(from.b + m_deltaB, 0.0f, 255.0f)};
}

// ---------------------------------------------------------------- Blink

Blink* Blink::create(float duration, unsigned times)
{
    return createAutoreleased<Blink>(duration, times);
}

bool Blink::init(float duration, unsigned times)
{
    if (times == 0)
    {
        log("Blink: blinks must be at least one");
        return false;
    }
    m_times = times;
    return ActionInterval::init(duration);
}

// The target must not be null, as its visibility is read at once. That value is put back at the
// end, so a node that was hidden ends hidden.
void Blink::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_originalVisible = target->isVisible();
}

void Blink::update(float t)
{
    if (!m_target)
    {
        return;
    }
    if (t >= 1.0f)
    {
        m_target->setVisible(m_originalVisible);
        return;
    }
    // Each blink hides the node for its first half and shows it for the second. With 2 blinks, t =
    // 0.3 gives phase 0.6 (shown) and t = 0.6 gives phase 0.2 (hidden).
    const float phase = std::fmod(std::max(0.0f, t) * static_cast<float>(m_times), 1.0f);
    m_target->setVisible(phase >= 0.5f);
}

Blink* Blink::clone() const
{
    return create(m_duration, m_times);
}

// A finished blink leaves the visibility it found, so there is nothing to undo and a copy will do.
Blink* Blink::reverse() const
{
    return clone();
}

} // namespace eng
