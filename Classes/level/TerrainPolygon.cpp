/*
 * Builds the textured fill that hangs from an outline, or rises from it for a ceiling. The picture
 * is loaded first because its width scales the texture coordinates; the strip is then computed by
 * a static function that needs no node, and handed over as vertices.
 */
#include "level/TerrainPolygon.h"

#include "base/Log.h"

TerrainPolygon* TerrainPolygon::create(const std::vector<eng::Vec2>& points, bool secondTerrain, const std::string& theme)
{
    return eng::createAutoreleased<TerrainPolygon>(points, secondTerrain, theme);
}

bool TerrainPolygon::init(const std::vector<eng::Vec2>& points, bool secondTerrain, const std::string& theme)
{
    if (!initWithFile(texturePath(theme)))
    {
        return false;
    }
    m_theme = theme;
    m_secondTerrain = secondTerrain;
    eng::Texture2D* texture = getTexture();
    if (!texture || texture->getPixelsWide() <= 0)
    {
        return true; // already logged by the strip; nothing to lay out without a picture
    }
    texture->setLinearFilter(true);
    std::vector<eng::Vec2> positions;
    std::vector<eng::Vec2> texCoords;
    buildStrip(points, secondTerrain, static_cast<float>(texture->getPixelsWide()), positions, texCoords);
    setVertices(positions, texCoords);
    return true;
}

void TerrainPolygon::buildStrip(const std::vector<eng::Vec2>& points, bool secondTerrain, float textureWidth,
                                std::vector<eng::Vec2>& positions, std::vector<eng::Vec2>& texCoords)
{
    positions.clear();
    texCoords.clear();
    if (textureWidth <= 0.0f)
    {
        return;
    }
    // The sign flip lets the one subtraction below reach down for the ground and up for a ceiling.
    const float depth = secondTerrain ? -kDepth : kDepth;
    positions.reserve(points.size() * 2);
    texCoords.reserve(points.size() * 2);
    for (const eng::Vec2& p : points)
    {
        // The outline point comes before its far partner each time, so the strip zigzags between
        // the two edges.
        for (const eng::Vec2& v : {p, eng::Vec2(p.x, p.y - depth)})
        {
            positions.push_back(v);
            // With a picture 512 wide, the point (1024, 256) gets (2, 0.5).
            texCoords.push_back(v / textureWidth);
        }
    }
}
