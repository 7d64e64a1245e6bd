/*
 * Tweens the percentage of a ProgressTimer. PropertyTween fixes both ends through read and
 * endValue when the action starts, then hands each interpolated value to write; ProgressFromTo
 * overrides read, so its tween starts from a given number.
 */
#include "action/ActionProgress.h"

#include "node/ProgressTimer.h"

namespace eng
{

ProgressTo* ProgressTo::create(float duration, float percentage)
{
    return createAutoreleased<ProgressTo>(duration, percentage);
}

bool ProgressTo::init(float duration, float percentage)
{
    m_goal = percentage;
    return ActionInterval::init(duration);
}

ProgressTo* ProgressTo::clone() const
{
    return create(m_duration, m_goal);
}

float ProgressTo::read(const Node& node) const
{
    // Any other node reads as 0 and is skipped by write, so the action still runs its full time
    // there.
    const auto* progress = dynamic_cast<const ProgressTimer*>(&node);
    return progress ? progress->getPercentage() : 0.0f;
}

void ProgressTo::write(Node& node, const float& value) const
{
    if (auto* progress = dynamic_cast<ProgressTimer*>(&node))
    {
        progress->setPercentage(value);
    }
}

float ProgressTo::endValue(const float&) const
{
    return m_goal;
}

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercentage, float toPercentage)
{
    return createAutoreleased<ProgressFromTo>(duration, fromPercentage, toPercentage);
}

bool ProgressFromTo::init(float duration, float fromPercentage, float toPercentage)
{
    m_start = fromPercentage;
    return ProgressTo::init(duration, toPercentage);
}

ProgressFromTo* ProgressFromTo::clone() const
{
    return create(m_duration, m_start, m_goal);
}

ProgressFromTo* ProgressFromTo::reverse() const
{
    return create(m_duration, m_goal, m_start);
}

// Ignores the node: a tween from 20 to 80 on a display at 50 jumps to 20 at its first step.
float ProgressFromTo::read(const Node&) const
{
    return m_start;
}

} // namespace eng
