/*
 * Hands out map keys in list order, starting over at the end, until the time given to the
 * constructor is used up. An empty string from next() means stop. The caller passes in the time,
 * in seconds on the same clock as startSeconds.
 */
#include "SoakRun.h"

#include "base/Log.h"
#include "data/MapInfoLoader.h"

#include <utility>

std::vector<std::string> SoakRun::catalogueMaps(const MapInfoLoader& catalogue)
{
    std::vector<std::string> keys;
    for (const MAPTYPE mode : {MAPTYPE::Challenge, MAPTYPE::Event, MAPTYPE::Pvp, MAPTYPE::Endless})
    {
        for (const MapInfo& map : catalogue.getMapsByType(mode))
        {
            keys.push_back(map.mapKey);
        }
    }
    return keys;
}

SoakRun::SoakRun(std::vector<std::string> maps, double seconds, double startSeconds)
    : m_maps(std::move(maps)), m_endSeconds(startSeconds + seconds), m_startSeconds(startSeconds)
{
}

std::string SoakRun::next(double nowSeconds)
{
    m_ended = m_started;
    // The test for an empty list also protects the remainder below from dividing by zero.
    if (m_maps.empty() || nowSeconds >= m_endSeconds)
    {
        eng::log("soak: time up after %d races, %d laps over %zu maps, %.0f s", m_started, lapsDone(),
                 m_maps.size(), nowSeconds - m_startSeconds);
        return std::string();
    }
    // With 3 maps, the fifth call has m_started at 4 and picks index 1.
    const size_t at = static_cast<size_t>(m_started) % m_maps.size();
    if (at == 0 && m_started > 0)
    {
        eng::log("soak: lap %d done (%zu maps) at %.0f s", lapsDone(), m_maps.size(),
                 nowSeconds - m_startSeconds);
    }
    ++m_started;
    return m_maps[at];
}
