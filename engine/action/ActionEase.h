#pragma once

#include "action/ActionInterval.h"
#include "base/Ref.h"
#include "base/RefPtr.h"

namespace eng
{

/// Shapes of eased progress. Each maps 0 to 0 and 1 to 1 exactly; Back curves overshoot
/// in between. The "In" form starts slow, the "Out" form is its mirror image in time.
enum class EaseCurve
{
    In,     ///< t^rate
    Out,    ///< 1 - (1 - t)^rate
    InOut,  ///< In over the first half, Out over the second
    SineIn,
    SineOut,
    SineInOut,
    BackIn,  ///< pulls back a little before moving
    BackOut, ///< overshoots a little, then settles
    ExponentialIn,
    ExponentialOut,
};

/// The eased progress for `t` (0 to 1); `rate` is the power of In, Out and InOut.
float easeProgress(EaseCurve curve, float t, float rate);
/// The curve that plays `curve` backwards in time (In <-> Out, InOut stays).
constexpr EaseCurve reversedCurve(EaseCurve curve)
{
    switch (curve)
    {
    case EaseCurve::In: return EaseCurve::Out;
    case EaseCurve::Out: return EaseCurve::In;
    case EaseCurve::SineIn: return EaseCurve::SineOut;
    case EaseCurve::SineOut: return EaseCurve::SineIn;
    case EaseCurve::BackIn: return EaseCurve::BackOut;
    case EaseCurve::BackOut: return EaseCurve::BackIn;
    case EaseCurve::ExponentialIn: return EaseCurve::ExponentialOut;
    case EaseCurve::ExponentialOut: return EaseCurve::ExponentialIn;
    case EaseCurve::InOut:
    case EaseCurve::SineInOut: break;
    }
    return curve;
}

/// Runs another action with its progress reshaped by a curve; lasts as long as it.
/// Overshooting curves carry tweens (MoveTo, ScaleTo…) past their end and back; sequences,
/// spawns and repeats keep their progress within 0 to 1, so ease the tween itself.
class ActionEase : public ActionInterval
{
public:
    /// Fails (null, logged) when `action` is null.
    static ActionEase* create(ActionInterval* action, EaseCurve curve, float rate = 2.0f);
    bool init(ActionInterval* action, EaseCurve curve, float rate);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionEase* clone() const override;
    /// The reversed action with the reversed curve; null when the action has no reverse.
    ActionEase* reverse() const override;

    ActionInterval* getInnerAction() const { return m_inner.get(); }
    EaseCurve getCurve() const { return m_curve; }
    float getRate() const { return m_rate; }

protected:
    RefPtr<ActionInterval> m_inner;
    EaseCurve m_curve = EaseCurve::In;
    float m_rate = 2.0f;
};

/// One named ease per curve: EaseOut::create(MoveTo::create(0.3f, p), 3.0f).
template <EaseCurve C>
class Ease final : public ActionEase
{
public:
    /// `rate` only matters to EaseIn, EaseOut and EaseInOut (2: quadratic).
    static Ease* create(ActionInterval* action, float rate = 2.0f) { return createAutoreleased<Ease>(action, rate); }
    bool init(ActionInterval* action, float rate) { return ActionEase::init(action, C, rate); }
    Ease* clone() const override { return create(m_inner->clone(), m_rate); }
    ActionEase* reverse() const override
    {
        ActionInterval* reversed = m_inner->reverse();
        return reversed ? Ease<reversedCurve(C)>::create(reversed, m_rate) : nullptr;
    }
};

using EaseIn = Ease<EaseCurve::In>;
using EaseOut = Ease<EaseCurve::Out>;
using EaseInOut = Ease<EaseCurve::InOut>;
using EaseSineIn = Ease<EaseCurve::SineIn>;
using EaseSineOut = Ease<EaseCurve::SineOut>;
using EaseSineInOut = Ease<EaseCurve::SineInOut>;
using EaseBackIn = Ease<EaseCurve::BackIn>;
using EaseBackOut = Ease<EaseCurve::BackOut>;
using EaseExponentialIn = Ease<EaseCurve::ExponentialIn>;
using EaseExponentialOut = Ease<EaseCurve::ExponentialOut>;

} // namespace eng
