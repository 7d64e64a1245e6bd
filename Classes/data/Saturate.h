#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

/// A 64-bit sum or difference held in an int, saturated at the ends of its range: totals
/// built from tables or saves that someone edited stay meaningful instead of wrapping.
inline int saturate(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}
