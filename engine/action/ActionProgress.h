#pragma once

#include "action/ActionInterval.h"

namespace eng
{

/// Moves a progress display's percentage to a value (0 to 100). On any other node it does
/// nothing.
class ProgressTo : public PropertyTween<float>
{
public:
    static ProgressTo* create(float duration, float percentage);
    bool init(float duration, float percentage);
    ProgressTo* clone() const override;

protected:
    float read(const Node& node) const override;
    void write(Node& node, const float& value) const override;
    float endValue(const float& from) const override;

    float m_goal = 100.0f;
};

/// Moves a progress display's percentage from one value to another.
class ProgressFromTo : public ProgressTo
{
public:
    static ProgressFromTo* create(float duration, float fromPercentage, float toPercentage);
    bool init(float duration, float fromPercentage, float toPercentage);
    ProgressFromTo* clone() const override;
    ProgressFromTo* reverse() const override;

protected:
    float read(const Node& node) const override;

    float m_start = 0.0f;
};

} // namespace eng
