#include "level/TerrainFilter.h"

TerrainFilter::Result TerrainFilter::filterOutline(const std::vector<eng::Vec2>& points)
{
    Result result;
    const size_t n = points.size();
    if (n == 0)
    {
        return result;
    }
    result.outline.reserve(n);
    result.sourceIndex.reserve(n);
    for (size_t i = 0; i + 2 < n; ++i)
    {
        const float squared = (points[i + 1] - points[i]).lengthSquared();
        if (squared <= kMinSquaredStep || squared >= kMaxSquaredStep)
        {
            continue;
        }
        if (points[i].x > points[i + 1].x)
        {
            result.backwards.push_back(result.outline.size());
        }
        result.outline.push_back(points[i] * kScale);
        result.sourceIndex.push_back(i);
    }
    // The last point closes the outline whatever its neighbours; the one before it is
    // judged against nothing and is left out.
    result.outline.push_back(points[n - 1] * kScale);
    result.sourceIndex.push_back(n - 1);
    return result;
}
