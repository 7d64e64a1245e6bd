/*
 * Lays a picture as a band along an outline, turned to follow each segment. Loading the picture
 * gives the size from which the strip is computed: its height sets the band's thickness and its
 * width the length of one repeat along the ground. Pairs of vertices, one on each side of the
 * outline, are added in outline order, since the running length carries over from segment to
 * segment.
 */
#include "level/TerrainSurface.h"

#include "level/CaveTheme.h"

#include <cmath>

TerrainSurface* TerrainSurface::create(const std::vector<eng::Vec2>& points, bool secondTerrain, const std::string& theme)
{
    return eng::createAutoreleased<TerrainSurface>(points, secondTerrain, theme);
}

bool TerrainSurface::init(const std::vector<eng::Vec2>& points, bool secondTerrain, const std::string& theme)
{
    if (!initWithFile(secondTerrain ? CaveTheme::ceilingPicture(theme) : texturePath(theme)))
    {
        return false;
    }
    m_theme = theme;
    eng::Texture2D* texture = getTexture();
    if (!texture || texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0)
    {
        return true; // already logged by the strip; nothing to lay out without a picture
    }
    texture->setLinearFilter(true);
    std::vector<eng::Vec2> positions;
    std::vector<eng::Vec2> texCoords;
    buildStrip(points, secondTerrain, static_cast<float>(texture->getPixelsWide()),
               static_cast<float>(texture->getPixelsHigh()), positions, texCoords);
    setVertices(positions, texCoords);
    return true;
}

eng::Vec2 TerrainSurface::inwardNormal(const eng::Vec2& a, const eng::Vec2& b, bool secondTerrain)
{
    const eng::Vec2 d = b - a;
    // A quarter turn clockwise for the ground (into it, below), anticlockwise for a ceiling.
    const eng::Vec2 turned = secondTerrain ? eng::Vec2(-d.y, d.x) : eng::Vec2(d.y, -d.x);
    return turned.normalized();
}

void TerrainSurface::buildStrip(const std::vector<eng::Vec2>& points, bool secondTerrain, float textureWidth,
                                float textureHeight, std::vector<eng::Vec2>& positions,
                                std::vector<eng::Vec2>& texCoords)
{
    positions.clear();
    texCoords.clear();
    // The first normal below reads the third point, so two points are not enough.
    if (points.size() < 3 || textureWidth <= 0.0f)
    {
        return;
    }
    const size_t segments = points.size() - 1;
    positions.reserve(segments * 4);
    texCoords.reserve(segments * 4);
    const float vTop = edgeV(true, textureHeight);
    const float vBottom = edgeV(false, textureHeight);
    // The outer vertex comes first, kOutset outside the outline, and the inner one lies the rest
    // of the picture's height inside, so the band is exactly one picture height thick.
    auto addPair = [&](const eng::Vec2& at, const eng::Vec2& normal, float u) {
        positions.push_back(at - normal * kOutset);
        texCoords.emplace_back(u / textureWidth, vTop);
        positions.push_back(at + normal * (textureHeight - kOutset));
        texCoords.emplace_back(u / textureWidth, vBottom);
    };
    float u = 0.0f;
    for (size_t i = 0; i < segments; ++i)
    {
        const eng::Vec2& a = points[i];
        const eng::Vec2& b = points[i + 1];
        eng::Vec2 normal = inwardNormal(a, b, secondTerrain);
        if (i == 0)
        {
            // The first normal leans halfway to the second, so the band starts square to the
            // ground's general run rather than to a possibly odd first piece.
            const eng::Vec2 next = inwardNormal(b, points[2], secondTerrain);
            // The angle is signed, so the lean goes the right way for a rise or a dip. On the
            // ground, a flat first piece and a second rising at 45 degrees turn the normal by 22.5
            // degrees.
            const float half = 0.5f * std::atan2(normal.cross(next), normal.dot(next));
            const float c = std::cos(half);
            const float s = std::sin(half);
            normal = eng::Vec2(normal.x * c - normal.y * s, normal.x * s + normal.y * c);
        }
        // Each segment but the last brings its own pair at both ends, so a joint has two pairs
        // whose normals differ and the strip fills the wedge between them. The last segment starts
        // from its predecessor's end pair: four points give ten vertices.
        if (i + 1 < segments)
        {
            addPair(a, normal, u);
        }
        // Measured along the slope, so the picture is not stretched on steep ground. Two segments
        // of 256 under a picture 512 wide end at 0.5 and 1.
        u += (b - a).length();
        addPair(b, normal, u);
    }
}
