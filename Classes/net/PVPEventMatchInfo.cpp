#include "net/PVPEventMatchInfo.h"

#include "data/GameUtil.h"
#include "save/DBHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

PVPMatchPoints PVPMatchPoints::of(int rating, int matchedRank)
{
    // Ratings come from the server: their gap is taken in 64 bits, where no two ints overflow.
    const float gap = static_cast<float>(int64_t{rating} - matchedRank);
    const float beyond = std::max(std::fabs(gap) - 10.0f, 0.0f);
    const double sign = gap > 0.0f ? 1.0 : (gap < 0.0f ? -1.0 : 0.0);
    const double weighted = gap + sign * beyond * beyond * 0.125;
    PVPMatchPoints points;
    points.win = weighted > -80.0 ? static_cast<float>(std::min(weighted + 100.0, double{kMaxWin})) : 20.0f;
    // A rating below 0 (no server gives one) would make a win cost points: it counts as 0.
    const float k = static_cast<float>(std::max(rating, 0)) / 1000.0f;
    points.win *= k > 0.5f ? 1.5f : k + 1.0f;
    points.win = std::min(points.win, kMaxWin);
    return points;
}

void GameUtil::getPVPEventResultScore(const PVPEventMatchInfo& matchInfo, float& win, float& lose)
{
    const int rating = DBHandler::getInstance()->getEventInfo(kPVPEventKey).rank;
    const PVPMatchPoints points = PVPMatchPoints::of(rating, matchInfo.matchedRank);
    win = points.win;
    lose = points.lose;
}
