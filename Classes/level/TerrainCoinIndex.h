#pragma once

#include "base/Geometry.h"
#include "level/AutoTerrainConfig.h"

#include <functional>
#include <vector>

struct TerrainPoint;

/// One coin laid along a ground outline: the outline point it stands on and its value.
struct CoinIndexInfo
{
    int pointIndex = 0;
    int value = 0;
};

/// The coin-group rule: coins come in groups whose totals and gaps grow from their start
/// values towards their far values along the map (the record's distance ramp). Used by the
/// level terrain and by the endless generator.
class TerrainCoinIndex
{
public:
    /// Outline index the first gap is measured from.
    static constexpr int kFirstGapReference = 10;
    /// Outline points skipped per try while looking for the first group / the next group.
    static constexpr int kFirstGapStride = 30;
    static constexpr int kGroupGapStride = 9;
    /// Least horizontal distance (m) between two coins of a group.
    static constexpr float kCoinSpacing = 1.2f;

    /// Whether the spacing walk must pass over an outline point (the endless ground's
    /// bridge pits); empty: no point is skipped.
    using SkipPoint = std::function<bool(int pointIndex)>;

    /// The coins for `outline` (drawing units, 80 per metre). Draws from the process-wide
    /// random generator once per jitter that is not zero. Empty when the first group's total
    /// gives no coin or the outline ends before the first coin's place.
    static std::vector<CoinIndexInfo> build(const std::vector<eng::Vec2>& outline,
                                            const AutoCoin_Config& config, const SkipPoint& skip = {});
    /// The same for the endless ground, read in place: the spacing walk passes over the points
    /// of its bridge pits.
    static std::vector<CoinIndexInfo> buildSkippingPits(const std::vector<TerrainPoint>& outline,
                                                        const AutoCoin_Config& config);

    /// The ramp factor at `xMetres` for the record's ramp distance (metres): 0 at the origin,
    /// towards 1 far along. A ramp distance of 0 or less counts as already far.
    static float rampAt(float xMetres, const AutoCoin_Config& config);
};
