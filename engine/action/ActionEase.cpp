/*
 * Reshapes the progress of another action. ActionEase keeps the time; on each step update() bends
 * t with easeProgress() and hands the result to the inner action, which is started and stopped
 * along with it but never stepped itself.
 */
#include "action/ActionEase.h"

#include "base/Log.h"

#include <cmath>
#include <numbers>

namespace eng
{

namespace
{
constexpr float kHalfPi = std::numbers::pi_v<float> * 0.5f;
constexpr float kBackOvershoot = 1.70158f;

float easeIn(EaseCurve curve, float t, float rate)
{
    switch (curve)
    {
    case EaseCurve::SineIn: return 1.0f - std::cos(t * kHalfPi);
    // Negative for small t, which is the pull back: t = 0.5 gives about -0.088.
    case EaseCurve::BackIn: return t * t * ((kBackOvershoot + 1.0f) * t - kBackOvershoot);
    case EaseCurve::ExponentialIn: return std::exp2(10.0f * (t - 1.0f));
    default: return std::pow(t, rate);
    }
}
} // namespace

float easeProgress(EaseCurve curve, float t, float rate)
{
    // The ends are fixed here because a curve may miss them: ExponentialIn gives 2^-10, not 0, at
    // t = 0.
    if (t <= 0.0f)
    {
        return 0.0f;
    }
    if (t >= 1.0f)
    {
        return 1.0f;
    }
    // Every Out curve is its In curve mirrored in time; InOut runs In, then Out, at double speed.
    switch (curve)
    {
    case EaseCurve::In:
    case EaseCurve::SineIn:
    case EaseCurve::BackIn:
    case EaseCurve::ExponentialIn: return easeIn(curve, t, rate);
    case EaseCurve::Out:
    case EaseCurve::SineOut:
    case EaseCurve::BackOut:
    // With rate 2 and t = 0.25, Out gives 1 - 0.75^2 = 0.4375.
    case EaseCurve::ExponentialOut: return 1.0f - easeIn(reversedCurve(curve), 1.0f - t, rate);
    case EaseCurve::InOut:
    case EaseCurve::SineInOut:
    {
        const EaseCurve in = curve == EaseCurve::InOut ? EaseCurve::In : EaseCurve::SineIn;
        // With rate 2, InOut gives 0.125 at t = 0.25 and 0.875 at t = 0.75.
        return t < 0.5f ? 0.5f * easeIn(in, 2.0f * t, rate) : 1.0f - 0.5f * easeIn(in, 2.0f - 2.0f * t, rate);
    }
    }
    return t;
}

ActionEase* ActionEase::create(ActionInterval* action, EaseCurve curve, float rate)
{
    return createAutoreleased<ActionEase>(action, curve, rate);
}

bool ActionEase::init(ActionInterval* action, EaseCurve curve, float rate)
{
    if (!action)
    {
        log("ActionEase: no action given");
        return false;
    }
    m_inner = action;
    m_curve = curve;
    m_rate = rate;
    return ActionInterval::init(action->getDuration());
}

void ActionEase::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_inner->startWithTarget(target);
}

void ActionEase::stop()
{
    m_inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t)
{
    m_inner->update(easeProgress(m_curve, t, m_rate));
}

ActionEase* ActionEase::clone() const
{
    // The inner action is cloned too, since it holds the progress and target of one run.
    return create(m_inner->clone(), m_curve, m_rate);
}

ActionEase* ActionEase::reverse() const
{
    ActionInterval* reversed = m_inner->reverse();
    return reversed ? create(reversed, reversedCurve(m_curve), m_rate) : nullptr;
}

} // namespace eng
