#pragma once

#include "base/Geometry.h"

#include <cstddef>
#include <vector>

/// The rule that turns a level file's ground outline into the outline the terrain draws and
/// builds its edges from. Pure: shared by the terrain and the level checker.
class TerrainFilter
{
public:
    /// A kept point must be followed, in the level's list, by a point whose squared distance
    /// (m²) lies strictly between these bounds: nearer points add nothing but tiny edges,
    /// farther ones are editor slips.
    static constexpr float kMinSquaredStep = 0.0125f;
    static constexpr float kMaxSquaredStep = 125.0f;
    /// Drawing units per metre of the outline.
    static constexpr float kScale = 80.0f;

    struct Result
    {
        /// The kept points, in drawing units, in the level's order.
        std::vector<eng::Vec2> outline;
        /// For each kept point, its index in the level's list.
        std::vector<size_t> sourceIndex;
        /// Indices into `outline` of kept points that lie to the right of their successor in
        /// the level's list (the outline runs backwards there). They are kept all the same.
        std::vector<size_t> backwards;
    };

    /// Filters `points` (metres, relative to the terrain's body). Point i with i < n − 2
    /// stays when its step to point i + 1 passes the bounds above; point n − 2 never stays;
    /// the last point always does.
    static Result filterOutline(const std::vector<eng::Vec2>& points);
};
