#pragma once

#include <string>
#include <vector>

class MapInfoLoader;

/// What --soak MINUTES races: every map of the catalogue in turn, round and round, until the
/// time is up. The time is looked at between races only, so the last race always ends.
class SoakRun
{
public:
    /// Every map the catalogue holds, mode by mode (challenge, event, head-to-head, endless),
    /// each mode in its file order.
    static std::vector<std::string> catalogueMaps(const MapInfoLoader& catalogue);

    /// Races `maps` for `seconds` counted from `startSeconds` (monotonic seconds).
    SoakRun(std::vector<std::string> maps, double seconds, double startSeconds);

    /// The map of the next race, called once the race before it (if any) has ended; "" once
    /// the time is up at `nowSeconds` (or there is no map). Logs each lap over every map as
    /// its last race ends.
    std::string next(double nowSeconds);

    /// Races handed out so far, and whole passes over every map whose races have all ended.
    int racesStarted() const { return m_started; }
    int lapsDone() const { return m_maps.empty() ? 0 : m_ended / static_cast<int>(m_maps.size()); }

private:
    std::vector<std::string> m_maps;
    double m_endSeconds;
    double m_startSeconds;
    int m_started = 0;
    int m_ended = 0;
};
