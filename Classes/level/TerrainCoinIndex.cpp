/*
 * Lays coins along an outline in one walk by point index, which a template shares between the two
 * outline types. A group's total is split into coin values, these are placed on points a minimum
 * distance apart, and the ramp then sets where the next group starts and what it is worth. Once
 * the first coin is laid, the walk ends only when the outline runs out, and a group cut short
 * keeps the coins it has. Random draws are made along the way, so reordering them changes the
 * layout.
 */
#include "level/TerrainCoinIndex.h"

#include "data/GameUtil.h"
#include "level/TerrainPoint.h"

namespace
{

constexpr float kUnitsPerMetre = 80.0f;

/// A group's coin total jittered by the record's fraction.
int jitteredTotal(int base, const AutoCoin_Config& config)
{
    const float jitter = GameUtil::randomNumber(-config.groupValueJitter, config.groupValueJitter);
    // The cast cuts towards zero: a base of 10 with a jitter of 0.25 gives 12.5, so 12.
    return static_cast<int>(static_cast<float>(base) * (1.0f + jitter));
}

/// The walk over any outline of points with an x; `Skip(index)` tells the points the spacing
/// walk passes over.
template <class Point, class Skip> class Walk
{
public:
    Walk(const std::vector<Point>& outline, const AutoCoin_Config& config, const Skip& skip)
        : m_outline(outline), m_config(config), m_skip(skip), m_count(static_cast<int>(outline.size()))
    {
    }

    std::vector<CoinIndexInfo> run()
    {
        std::vector<int> values;
        GameUtil::getCoinNum(jitteredTotal(m_config.groupValueStart, m_config), values);
        // The reference point must exist, because the distance test below reads it.
        if (values.empty() || m_count <= TerrainCoinIndex::kFirstGapReference)
        {
            return {};
        }
        const float firstGap =
            m_config.groupGapStart + GameUtil::randomNumber(-m_config.groupGapJitter, m_config.groupGapJitter);
        int index = TerrainCoinIndex::kFirstGapReference;
        // The distance at the reference point itself is 0, so a gap of 0 or more takes at least
        // one stride. With points 1 m apart and a gap of 50 m, point 40 is 30 m away and too near,
        // and point 70 at 60 m takes the coin.
        while (index < m_count && metresBetween(TerrainCoinIndex::kFirstGapReference, index) <= firstGap)
        {
            index += TerrainCoinIndex::kFirstGapStride;
        }
        if (index >= m_count)
        {
            return {};
        }
        place(index, values[0]);
        size_t placed = 1;
        for (;;)
        {
            // Lay the rest of the group, each coin a little beyond the one before.
            while (placed < values.size())
            {
                if (++index >= m_count)
                {
                    return std::move(m_coins);
                }
                // m_last moves only when a coin is laid, so short steps add up: with points 0.5 m
                // apart and none skipped, every third one gets a coin.
                if (!m_skip(index) && metresBetween(m_last, index) > TerrainCoinIndex::kCoinSpacing)
                {
                    place(index, values[placed++]);
                }
            }
            // Find where the next group starts and what it is worth.
            const float r = rampAt(index);
            // A start gap of 60 m, a far gap of 20 m and a ramp of 0.25 give 50 m.
            const float gap = m_config.groupGapStart - r * (m_config.groupGapStart - m_config.groupGapFar);
            int next = index;
            do
            {
                next += TerrainCoinIndex::kGroupGapStride;
            } while (next < m_count && metresBetween(m_last, next) <= gap);
            if (next >= m_count)
            {
                return std::move(m_coins);
            }
            const float rNext = rampAt(next);
            const int base = static_cast<int>(static_cast<float>(m_config.groupValueStart) +
                                              rNext * static_cast<float>(m_config.groupValueFar - m_config.groupValueStart));
            GameUtil::getCoinNum(jitteredTotal(base, m_config), values);
            placed = 0;
            // The placing loop steps before it tests, so a later group's first coin lies beyond
            // this point, not on it.
            index = next;
            if (values.empty())
            {
                // A group worth nothing: the next gap is measured from where the search stands.
                m_last = next;
            }
        }
    }

private:
    float metresBetween(int from, int to) const
    {
        // Horizontal and signed: slopes add nothing, and a point left of the reference gives a
        // negative distance.
        return (m_outline[size_t(to)].x - m_outline[size_t(from)].x) / kUnitsPerMetre;
    }
    float rampAt(int index) const { return TerrainCoinIndex::rampAt(m_outline[size_t(index)].x / kUnitsPerMetre, m_config); }
    void place(int index, int value)
    {
        m_coins.push_back(CoinIndexInfo{index, value});
        m_last = index;
    }

    const std::vector<Point>& m_outline;
    const AutoCoin_Config& m_config;
    const Skip& m_skip;
    const int m_count;
    int m_last = 0;
    std::vector<CoinIndexInfo> m_coins;
};

} // namespace

float TerrainCoinIndex::rampAt(float xMetres, const AutoCoin_Config& config)
{
    if (config.rampDistance <= 0.0f)
    {
        return xMetres > 0.0f ? 1.0f : 0.0f;
    }
    return TerrainRamp::factor(xMetres, config.rampDistance);
}

std::vector<CoinIndexInfo> TerrainCoinIndex::build(const std::vector<eng::Vec2>& outline, const AutoCoin_Config& config,
                                                   const SkipPoint& skip)
{
    // Calling an empty std::function throws, so it is tested first.
    const auto skipped = [&skip](int index) { return skip && skip(index); };
    return Walk(outline, config, skipped).run();
}

std::vector<CoinIndexInfo> TerrainCoinIndex::buildSkippingPits(const std::vector<TerrainPoint>& outline,
                                                               const AutoCoin_Config& config)
{
    const auto inPit = [&outline](int index) { return outline[size_t(index)].bridgeGap; };
    return Walk(outline, config, inPit).run();
}
