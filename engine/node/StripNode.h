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

private:
    RefPtr<Texture2D> m_texture;
    bool m_missingPicture = false;
    std::vector<Vec2> m_positions;
    std::vector<Vec2> m_texCoords;
    std::vector<Vertex> m_worldVertices; // scratch for draw, kept to avoid allocating
};

} // namespace eng
