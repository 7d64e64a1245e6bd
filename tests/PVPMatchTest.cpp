// What a head-to-head match is worth.
#include "net/PVPEventMatchInfo.h"

#include <gtest/gtest.h>

TEST(PVPMatchPoints, WinPointsFollowTheRatingGapAndTheLossIsFixed)
{
    struct Case
    {
        int rating;
        int opponent;
        float win;
    };
    const Case cases[] = {
        {0, 0, 100.0f},       // even match, unrated: the base
        {500, 505, 142.5f},   // gap within 10 counts linearly: (100 - 5) x 1.5
        {0, 20, 67.5f},       // beyond 10 the gap grows by its square: -20 - 100/8 + 100
        {0, 40, 20.0f},       // -40 - 900/8 = -152.5 <= -80: the floor
        {0, -20, 132.5f},     // a weaker opponent: 20 + 12.5 + 100
        {250, 250, 125.0f},   // rating 250: x 1.25
        {2000, 1500, 300.0f}, // far ahead of the opponent: capped
        {2000, 2000, 150.0f}, // high rating: x 1.5 at most
    };
    for (const Case& c : cases)
    {
        const PVPMatchPoints points = PVPMatchPoints::of(c.rating, c.opponent);
        EXPECT_FLOAT_EQ(points.win, c.win) << c.rating << " vs " << c.opponent;
        EXPECT_FLOAT_EQ(points.lose, -10.0f) << c.rating << " vs " << c.opponent;
    }
}
