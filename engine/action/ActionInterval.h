#pragma once

#include "action/Action.h"
#include "base/Color.h"
#include "base/Geometry.h"
#include "base/RefPtr.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace eng
{

/// Slack when deciding whether a duration has run out: far below a frame, above the
/// rounding of summed float frame times, so an action ends on the frame its time is up.
inline constexpr double kActionTimeEpsilon = 1e-5;

/// An action that runs over its duration. Time starts at the first step: that step applies
/// progress 0 whatever its dt (the frame that started the action may have been long, e.g.
/// while a scene was built); every later step adds its dt. The step whose elapsed time
/// reaches the duration applies progress exactly 1 and the action is done.
class ActionInterval : public FiniteTimeAction
{
public:
    /// Fails (false, logged) on a negative or NaN duration.
    bool init(float duration);

    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    /// Seconds since the first step.
    float getElapsed() const { return static_cast<float>(m_elapsed); }

    ActionInterval* clone() const override = 0;
    ActionInterval* reverse() const override { return nullptr; }

protected:
    /// Progress 0 to 1 for the elapsed time (1 once the duration is reached).
    float progress() const;

    double m_elapsed = 0.0;
    bool m_firstTick = true;
};

/// Runs its parts one after the other. Time is handed over exactly: a part that ends
/// within a frame passes the rest of that frame to the next ones, and a part of zero
/// duration still runs (once) when its turn comes. Each part starts when its turn comes,
/// so relative parts (MoveBy, RotateBy…) continue from where the previous ones left the
/// node. Progress only moves forward: parts already finished are not run again.
class Sequence : public ActionInterval
{
public:
    /// Fails (null, logged) when a part is null.
    static Sequence* create(std::initializer_list<FiniteTimeAction*> parts);
    static Sequence* create(const std::vector<FiniteTimeAction*>& parts);
    bool init(const std::vector<FiniteTimeAction*>& parts);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Sequence* clone() const override;
    /// The reversed parts in reverse order; null when a part has no reverse.
    Sequence* reverse() const override;

private:
    std::vector<RefPtr<FiniteTimeAction>> m_parts;
    std::vector<double> m_ends; // end time of each part, seconds from the start
    size_t m_current = 0;       // first part not finished yet
    bool m_currentStarted = false;
};

/// Runs its parts side by side; lasts as long as the longest. Each part gets its own
/// progress and is finished (progress 1, once) when its own duration is up.
class Spawn : public ActionInterval
{
public:
    /// Fails (null, logged) when a part is null.
    static Spawn* create(std::initializer_list<FiniteTimeAction*> parts);
    static Spawn* create(const std::vector<FiniteTimeAction*>& parts);
    bool init(const std::vector<FiniteTimeAction*>& parts);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Spawn* clone() const override;
    /// Every part reversed, the shorter ones delayed so that all end together.
    Spawn* reverse() const override;

private:
    std::vector<RefPtr<FiniteTimeAction>> m_parts;
    std::vector<bool> m_finished;
};

/// Runs an action `times` times in a row (restarted each time, so relative actions add up).
/// The runs are handed time exactly like the parts of a sequence.
class Repeat : public ActionInterval
{
public:
    /// Fails (null, logged) when `action` is null.
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    bool init(FiniteTimeAction* action, unsigned times);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Repeat* clone() const override;
    Repeat* reverse() const override;

    FiniteTimeAction* getInnerAction() const { return m_inner.get(); }
    unsigned getTimes() const { return m_times; }

private:
    RefPtr<FiniteTimeAction> m_inner;
    unsigned m_times = 0;
    unsigned m_completed = 0;
    bool m_innerStarted = false;
};

/// Runs an action again and again; never done (stop it, or its node). A long frame runs
/// every cycle it spans, so relative actions lose nothing.
class RepeatForever : public Action
{
public:
    /// Fails (null, logged) when `action` is null or lasts no time (it would never yield).
    static RepeatForever* create(FiniteTimeAction* action);
    bool init(FiniteTimeAction* action);

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    RepeatForever* clone() const override;
    /// Repeats the reversed action; null when it has no reverse.
    RepeatForever* reverse() const;

    FiniteTimeAction* getInnerAction() const { return m_inner.get(); }

private:
    RefPtr<FiniteTimeAction> m_inner;
    double m_elapsed = 0.0; // within the current cycle
    bool m_firstTick = true;
};

/// Waits.
class DelayTime : public ActionInterval
{
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
    DelayTime* reverse() const override;
};

/// Shared body of the to/by actions: one property of the target goes from its value at
/// start to an end value. Progress 1 writes the end value exactly; progress outside 0..1
/// (from an ease that overshoots) extrapolates.
template <class Value>
class PropertyTween : public ActionInterval
{
public:
    void startWithTarget(Node* target) override
    {
        ActionInterval::startWithTarget(target);
        m_from = read(*target);
        m_to = endValue(m_from);
    }
    void update(float t) override
    {
        if (m_target)
        {
            write(*m_target, t == 1.0f ? m_to : m_from + (m_to - m_from) * t);
        }
    }

protected:
    virtual Value read(const Node& node) const = 0;
    virtual void write(Node& node, const Value& value) const = 0;
    virtual Value endValue(const Value& from) const = 0;

    Value m_from{};
    Value m_to{};
};

/// Moves the node's position to a point.
class MoveTo : public PropertyTween<Vec2>
{
public:
    static MoveTo* create(float duration, const Vec2& position);
    bool init(float duration, const Vec2& position);
    MoveTo* clone() const override;

protected:
    Vec2 read(const Node& node) const override;
    void write(Node& node, const Vec2& value) const override;
    Vec2 endValue(const Vec2& from) const override;

    Vec2 m_goal;
};

/// Moves the node's position by an offset from where it is at start. Moves of the node
/// made meanwhile by anything else are kept, so MoveBys running together add up.
class MoveBy : public MoveTo
{
public:
    static MoveBy* create(float duration, const Vec2& offset);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override;
    MoveBy* reverse() const override;

protected:
    Vec2 endValue(const Vec2& from) const override { return from + m_goal; }

    Vec2 m_previous; // where this action last put the node
};

/// Turns the node to an angle (degrees clockwise) the short way round; ends on exactly
/// the angle given.
class RotateTo : public PropertyTween<float>
{
public:
    static RotateTo* create(float duration, float degrees);
    bool init(float duration, float degrees);
    void update(float t) override;
    RotateTo* clone() const override;

protected:
    float read(const Node& node) const override;
    void write(Node& node, const float& value) const override;
    float endValue(const float& from) const override;

    float m_goal = 0.0f;
};

/// Turns the node by an angle (degrees clockwise, negative: anticlockwise).
class RotateBy : public PropertyTween<float>
{
public:
    static RotateBy* create(float duration, float degrees);
    bool init(float duration, float degrees);
    RotateBy* clone() const override;
    RotateBy* reverse() const override;

protected:
    float read(const Node& node) const override;
    void write(Node& node, const float& value) const override;
    float endValue(const float& from) const override { return from + m_angle; }

    float m_angle = 0.0f;
};

/// Scales the node to a factor (x and y).
class ScaleTo : public PropertyTween<Vec2>
{
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    bool init(float duration, float scaleX, float scaleY);
    ScaleTo* clone() const override;

protected:
    Vec2 read(const Node& node) const override;
    void write(Node& node, const Vec2& value) const override;
    Vec2 endValue(const Vec2& from) const override;

    Vec2 m_goal;
};

/// Multiplies the node's scale by a factor (x and y).
class ScaleBy : public ScaleTo
{
public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    ScaleBy* clone() const override;
    /// Null when a factor is 0.
    ScaleBy* reverse() const override;

protected:
    Vec2 endValue(const Vec2& from) const override { return {from.x * m_goal.x, from.y * m_goal.y}; }
};

/// Changes the node's opacity to a value (0 to 255).
class FadeTo : public PropertyTween<float>
{
public:
    static FadeTo* create(float duration, uint8_t opacity);
    bool init(float duration, uint8_t opacity);
    FadeTo* clone() const override;

protected:
    float read(const Node& node) const override;
    void write(Node& node, const float& value) const override;
    float endValue(const float& from) const override;

    uint8_t m_goal = 255;
};

/// Fades to fully opaque.
class FadeIn : public FadeTo
{
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
    FadeTo* reverse() const override;
};

/// Fades to fully transparent.
class FadeOut : public FadeTo
{
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
    FadeTo* reverse() const override;
};

/// Per-channel colour in floats, so tints can interpolate and overshoot.
struct TintValue
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
    TintValue operator+(const TintValue& o) const { return {r + o.r, g + o.g, b + o.b}; }
    TintValue operator-(const TintValue& o) const { return {r - o.r, g - o.g, b - o.b}; }
    TintValue operator*(float s) const { return {r * s, g * s, b * s}; }
};

/// Changes the node's colour to a value.
class TintTo : public PropertyTween<TintValue>
{
public:
    static TintTo* create(float duration, const Color3B& color);
    bool init(float duration, const Color3B& color);
    TintTo* clone() const override;

protected:
    TintValue read(const Node& node) const override;
    void write(Node& node, const TintValue& value) const override;
    TintValue endValue(const TintValue& from) const override;

    Color3B m_goal;
};

/// Adds to the node's colour channels (each result kept within 0 to 255).
class TintBy : public PropertyTween<TintValue>
{
public:
    static TintBy* create(float duration, int16_t deltaR, int16_t deltaG, int16_t deltaB);
    bool init(float duration, int16_t deltaR, int16_t deltaG, int16_t deltaB);
    TintBy* clone() const override;
    TintBy* reverse() const override;

protected:
    TintValue read(const Node& node) const override;
    void write(Node& node, const TintValue& value) const override;
    TintValue endValue(const TintValue& from) const override;

    int16_t m_deltaR = 0, m_deltaG = 0, m_deltaB = 0;
};

/// Blinks the node `times` times over the duration (hidden in the first half of each
/// blink); the last step restores the visibility it had at start. Stopped early, the node
/// keeps the visibility of that moment.
class Blink : public ActionInterval
{
public:
    static Blink* create(float duration, unsigned times);
    bool init(float duration, unsigned times);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    Blink* clone() const override;
    Blink* reverse() const override;

private:
    unsigned m_times = 1;
    bool m_originalVisible = true;
};

} // namespace eng
