#pragma once

#include "base/RefPtr.h"
#include "node/Node.h"
#include "render/Renderer.h"
#include "render/Texture2D.h"

#include <string>
#include <vector>

namespace eng
{

/// Draws one textured triangle strip: the ground's fill and its surface band. The vertices
/// are in node space with texture coordinates in texture widths and heights (1 = the whole
/// picture, v = 0 its top row); the texture repeats, so the coordinates may run far past 1.
/// Tinted by the node's displayed colour and opacity. Setting the vertices reuses the node's
/// arrays, so a strip rebuilt every frame allocates nothing once it has reached its size.
///
/// A long strip (the ground of a whole level) is mostly out of view: it is drawn from the
/// first to the last run of `kRunLength` vertices whose bounds reach the renderer's world
/// rectangle (and clip), so only that part is transformed and sent; the triangles left out
/// lie wholly outside the picture. When neither the transform, the colour nor the part in
/// view changed since the last frame, last frame's vertices are sent again as they are.
class StripNode : public Node
{
public:
    /// A strip drawing `texture` (may be null: flat colour).
    static StripNode* create(Texture2D* texture = nullptr);
    /// A strip drawing the picture at `path` (through the texture cache); without a picture
    /// when it cannot be loaded, and then it draws nothing.
    static StripNode* createWithFile(const std::string& path);

    bool init() override;
    bool initWithTexture(Texture2D* texture);
    bool initWithFile(const std::string& path);

    /// Shows `texture`, switched to repeat wrapping.
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return m_texture.get(); }

    /// Replaces every vertex: `count` positions and as many texture coordinates.
    void setVertices(const Vec2* positions, const Vec2* texCoords, size_t count);
    void setVertices(const std::vector<Vec2>& positions, const std::vector<Vec2>& texCoords);
    void clearVertices();
    size_t getVertexCount() const { return m_positions.size(); }
    const std::vector<Vec2>& getPositions() const { return m_positions; }
    const std::vector<Vec2>& getTexCoords() const { return m_texCoords; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

    /// Vertices per run whose bounds decide what is in view; even, so a part drawn from a
    /// run's start keeps every triangle's winding.
    static constexpr size_t kRunLength = 64;
    /// How often a draw transformed vertices (tests check that a still picture costs none).
    size_t getTransformCount() const { return m_transformCount; }

private:
    /// Vertices [begin, end) of the strip.
    struct Span
    {
        size_t begin = 0;
        size_t end = 0;
        bool operator==(const Span&) const = default;
    };

    /// Bounds of every run and the smallest texture coordinates, after the vertices changed.
    void measure();
    /// The part of the strip that can reach the picture through `transform`.
    Span spanInView(const Renderer& renderer, const AffineTransform& transform) const;
    /// Whole repeats taken off the texture coordinates, keeping them near zero.
    Vec2 textureShift() const;

    RefPtr<Texture2D> m_texture;
    bool m_missingPicture = false;
    std::vector<Vec2> m_positions;
    std::vector<Vec2> m_texCoords;
    std::vector<Rect> m_runBounds; // node space; run i covers the triangles starting in it
    Vec2 m_minTexCoord;

    // What m_worldVertices holds: the span drawn last, through which transform, shift and colour.
    std::vector<Vertex> m_worldVertices;
    bool m_worldValid = false;
    Span m_worldSpan;
    AffineTransform m_worldTransform;
    Vec2 m_worldShift;
    Color4B m_worldColor;
    size_t m_transformCount = 0;
};

} // namespace eng
