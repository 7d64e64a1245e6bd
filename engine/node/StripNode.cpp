#include "node/StripNode.h"

#include "base/Log.h"
#include "core/Director.h"
#include "render/Renderer.h"
#include "render/TextureCache.h"

#include <algorithm>
#include <cmath>

namespace eng
{

namespace
{

template <class Init> StripNode* makeStrip(Init&& init)
{
    auto* strip = new StripNode();
    if (!init(*strip))
    {
        delete strip;
        return nullptr;
    }
    strip->autorelease();
    return strip;
}

} // namespace

StripNode* StripNode::create(Texture2D* texture)
{
    return makeStrip([&](StripNode& s) { return s.initWithTexture(texture); });
}

StripNode* StripNode::createWithFile(const std::string& path)
{
    return makeStrip([&](StripNode& s) { return s.initWithFile(path); });
}

bool StripNode::init()
{
    return initWithTexture(nullptr);
}

bool StripNode::initWithTexture(Texture2D* texture)
{
    if (!Node::init())
    {
        return false;
    }
    setTexture(texture);
    return true;
}

bool StripNode::initWithFile(const std::string& path)
{
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(path);
    if (!initWithTexture(texture))
    {
        return false;
    }
    if (!texture)
    {
        log("StripNode: %s could not be loaded; the strip draws nothing", path.c_str());
        m_missingPicture = true;
    }
    return true;
}

void StripNode::setTexture(Texture2D* texture)
{
    if (texture)
    {
        texture->setRepeat(true);
    }
    m_texture = texture;
    m_missingPicture = false;
}

void StripNode::setVertices(const Vec2* positions, const Vec2* texCoords, size_t count)
{
    if (count > 0 && (!positions || !texCoords))
    {
        log("StripNode: %zu vertices given without their arrays", count);
        count = 0;
    }
    m_positions.assign(positions, positions + count);
    m_texCoords.assign(texCoords, texCoords + count);
}

void StripNode::setVertices(const std::vector<Vec2>& positions, const std::vector<Vec2>& texCoords)
{
    if (positions.size() != texCoords.size())
    {
        log("StripNode: %zu positions but %zu texture coordinates; using the common part", positions.size(),
            texCoords.size());
    }
    setVertices(positions.data(), texCoords.data(), std::min(positions.size(), texCoords.size()));
}

void StripNode::clearVertices()
{
    m_positions.clear();
    m_texCoords.clear();
}

void StripNode::draw(Renderer& renderer, const AffineTransform& transform)
{
    const size_t count = m_positions.size();
    if (count < 3 || m_missingPicture)
    {
        return;
    }
    // With a repeating texture a whole-number shift changes nothing on screen, but keeps the
    // coordinates small: far along the ground they would lose precision on the device.
    float shiftU = 0.0f;
    float shiftV = 0.0f;
    if (m_texture && m_texture->isRepeat())
    {
        float minU = m_texCoords[0].x;
        float minV = m_texCoords[0].y;
        for (const Vec2& t : m_texCoords)
        {
            minU = std::min(minU, t.x);
            minV = std::min(minV, t.y);
        }
        shiftU = std::floor(minU);
        shiftV = std::floor(minV);
    }
    const Color4B color{m_displayedColor.r, m_displayedColor.g, m_displayedColor.b, m_displayedOpacity};
    m_worldVertices.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const Vec2 world = transform.apply(m_positions[i]);
        m_worldVertices[i] =
            Vertex{world.x, world.y, m_texCoords[i].x - shiftU, m_texCoords[i].y - shiftV, color};
    }
    renderer.drawTriangleStrip(m_texture.get(), m_worldVertices.data(), count);
}

} // namespace eng
