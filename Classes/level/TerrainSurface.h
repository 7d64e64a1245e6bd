#pragma once

#include "node/StripNode.h"

#include <string>
#include <vector>

/// The ground's surface band: the surface picture laid along the outline at its full height,
/// its top row a little outside the ground, repeating along the outline.
class TerrainSurface : public eng::StripNode
{
public:
    /// How far the picture's top row stands outside the outline, drawing units.
    static constexpr float kOutset = 8.0f;

    /// A band along `points` (drawing units, in the terrain's space), hanging into the
    /// ground below them, or into the ceiling above them when `secondTerrain`; drawn with
    /// theme + "/surface.png" (a ceiling with the theme's ceiling picture, `CaveTheme`). An
    /// outline of fewer than three points gets no band.
    static TerrainSurface* create(const std::vector<eng::Vec2>& points, bool secondTerrain, const std::string& theme);
    using eng::StripNode::init;
    bool init(const std::vector<eng::Vec2>& points, bool secondTerrain, const std::string& theme);

    /// The v of a band's outside (`outside`) or inside edge for a picture `textureHeight`
    /// pixels high: the centre of its top or bottom row. The texture repeats both ways, so
    /// with linear filtering a v of exactly 0 or 1 would blend those two rows into each
    /// other and draw a dashed line along both edges of the band.
    static float edgeV(bool outside, float textureHeight)
    {
        const float half = textureHeight > 0.0f ? 0.5f / textureHeight : 0.0f;
        return outside ? half : 1.0f - half;
    }

    /// The surface picture of a theme.
    static std::string texturePath(const std::string& theme) { return theme + "/surface.png"; }

    /// The band for `points` with a picture of `textureWidth` × `textureHeight` pixels: per
    /// segment a pair of vertices at its start (not for the last segment) and at its end,
    /// each pair across the band along the segment's normal; u runs along the outline in
    /// picture widths, v from the centre of the picture's top row (outside) to the centre of
    /// its bottom row (inside).
    static void buildStrip(const std::vector<eng::Vec2>& points, bool secondTerrain, float textureWidth,
                           float textureHeight, std::vector<eng::Vec2>& positions, std::vector<eng::Vec2>& texCoords);

    /// The unit normal of segment a → b pointing into the ground (into the ceiling for
    /// `secondTerrain`).
    static eng::Vec2 inwardNormal(const eng::Vec2& a, const eng::Vec2& b, bool secondTerrain);

    const std::string& getTheme() const { return m_theme; }

private:
    std::string m_theme;
};
