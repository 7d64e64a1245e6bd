/*
 * Serves wall time and monotonic time from one shared state. While `fixed` is set, both read
 * `microsTotal`; otherwise they ask the system, each from its own clock.
 */
#include "base/Clock.h"

#include <chrono>
#include <cmath>
#include <sys/time.h>

namespace eng
{
namespace
{
struct ClockState
{
    bool fixed = false;
    int64_t microsTotal = 0; // fixed time in microseconds since the epoch
};

ClockState& state()
{
    static ClockState s_state;
    return s_state;
}
} // namespace

Clock::TimeOfDay Clock::now()
{
    const ClockState& s = state();
    if (s.fixed)
    {
        return {s.microsTotal / 1000000, s.microsTotal % 1000000};
    }
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return {static_cast<int64_t>(tv.tv_sec), static_cast<int64_t>(tv.tv_usec)};
}

double Clock::monotonicSeconds()
{
    const ClockState& s = state();
    if (s.fixed)
    {
        return static_cast<double>(s.microsTotal) / 1e6;
    }
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Clock::setFixed(int64_t seconds, int64_t microseconds)
{
    state().fixed = true;
    state().microsTotal = seconds * 1000000 + microseconds;
}

void Clock::advance(double seconds)
{
    ClockState& s = state();
    // A running clock is first frozen at the current wall time, so after this call time moves only
    // through `advance` or `setFixed`.
    if (!s.fixed)
    {
        const TimeOfDay t = now();
        s.fixed = true;
        s.microsTotal = t.seconds * 1000000 + t.microseconds;
    }
    // Rounded rather than cut off, so a product just below a whole microsecond does not lose one;
    // 0.25 s adds 250000.
    s.microsTotal += static_cast<int64_t>(std::llround(seconds * 1e6));
}

void Clock::useSystemTime()
{
    state().fixed = false;
}

bool Clock::isFixed()
{
    return state().fixed;
}

} // namespace eng
