#pragma once

#include <cstdint>

namespace eng
{

/// Wall-clock time, the one place the game reads it. Tests freeze it with `setFixed`
/// and move it with `advance`; `useSystemTime` goes back to the device clock.
class Clock
{
public:
    struct TimeOfDay
    {
        int64_t seconds = 0;      ///< since 1970-01-01 00:00 UTC
        int64_t microseconds = 0; ///< 0 to 999999
    };

    static TimeOfDay now();
    static int64_t nowSeconds() { return now().seconds; }
    /// Monotonic seconds for frame timing; follows the fixed clock while it is set.
    static double monotonicSeconds();

    static void setFixed(int64_t seconds, int64_t microseconds = 0);
    static void advance(double seconds);
    static void useSystemTime();
    static bool isFixed();
};

} // namespace eng
