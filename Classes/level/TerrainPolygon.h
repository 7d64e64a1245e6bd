#pragma once

#include "node/StripNode.h"

#include <string>
#include <vector>

/// The ground's fill: a textured strip from the outline down to far below it (far above it
/// for a ceiling). The pattern is pinned to the level, not to the strip, so neighbouring
/// pieces of ground match up.
class TerrainPolygon : public eng::StripNode
{
public:
    /// How far the fill reaches past the outline, drawing units.
    static constexpr float kDepth = 80000.0f;

    /// A fill under `points` (drawing units, in the terrain's space), above them when
    /// `secondTerrain`; drawn with theme + "/fill.png". Null only when the node cannot be
    /// set up; a missing picture leaves a fill that draws nothing.
    static TerrainPolygon* create(const std::vector<eng::Vec2>& points, bool secondTerrain, const std::string& theme);
    using eng::StripNode::init;
    bool init(const std::vector<eng::Vec2>& points, bool secondTerrain, const std::string& theme);

    /// The fill picture of a theme.
    static std::string texturePath(const std::string& theme) { return theme + "/fill.png"; }

    /// The strip for `points`: two vertices per point, the point and the point moved by
    /// `kDepth` down (up for a ceiling); texture coordinates are positions over the picture
    /// width `textureWidth` (pixels) in both directions.
    static void buildStrip(const std::vector<eng::Vec2>& points, bool secondTerrain, float textureWidth,
                           std::vector<eng::Vec2>& positions, std::vector<eng::Vec2>& texCoords);

    const std::string& getTheme() const { return m_theme; }
    bool isSecondTerrain() const { return m_secondTerrain; }

private:
    std::string m_theme;
    bool m_secondTerrain = false;
};
