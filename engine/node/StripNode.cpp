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

/// How far (world points) a run's bounds may fall outside the view and still count as in
/// it, against rounding in the transform.
constexpr float kViewMargin = 1.0f;

bool sameTransform(const AffineTransform& p, const AffineTransform& q)
{
    return p.a == q.a && p.b == q.b && p.c == q.c && p.d == q.d && p.tx == q.tx && p.ty == q.ty;
}

/// What of the world can show, with a margin; false when the renderer does not say (then
/// the whole strip is drawn).
bool viewOf(const Renderer& renderer, Rect& view)
{
    if (!renderer.getVisibleWorldRect(view))
    {
        return false;
    }
    view = Rect(view.getMinX() - kViewMargin, view.getMinY() - kViewMargin, view.size.width + 2.0f * kViewMargin,
                view.size.height + 2.0f * kViewMargin);
    return true;
}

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
    measure();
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
    measure();
}

void StripNode::measure()
{
    m_worldValid = false;
    m_runBounds.clear();
    const size_t count = m_positions.size();
    if (count == 0)
    {
        return;
    }
    m_minTexCoord = m_texCoords[0];
    for (const Vec2& t : m_texCoords)
    {
        m_minTexCoord.x = std::min(m_minTexCoord.x, t.x);
        m_minTexCoord.y = std::min(m_minTexCoord.y, t.y);
    }
    // A run's triangles start at its vertices and reach two vertices past its end.
    for (size_t begin = 0; begin < count; begin += kRunLength)
    {
        const size_t end = std::min(count, begin + kRunLength + 2);
        float x0 = m_positions[begin].x, x1 = x0, y0 = m_positions[begin].y, y1 = y0;
        for (size_t i = begin; i < end; ++i)
        {
            x0 = std::min(x0, m_positions[i].x);
            x1 = std::max(x1, m_positions[i].x);
            y0 = std::min(y0, m_positions[i].y);
            y1 = std::max(y1, m_positions[i].y);
        }
        m_runBounds.emplace_back(x0, y0, x1 - x0, y1 - y0);
    }
}

StripNode::Span StripNode::spanInView(const Renderer& renderer, const AffineTransform& transform) const
{
    const size_t count = m_positions.size();
    Rect view;
    const float det = transform.a * transform.d - transform.b * transform.c;
    if (!viewOf(renderer, view) || det == 0.0f || !std::isfinite(det))
    {
        return Span{0, count};
    }
    // The view brought into node space once; its bounding box there holds every point that
    // can reach the view, so a run outside it has no triangle in the picture.
    const Rect local = transform.inverted().applyToRect(view);
    size_t first = m_runBounds.size();
    size_t last = 0;
    for (size_t run = 0; run < m_runBounds.size(); ++run)
    {
        if (m_runBounds[run].intersectsRect(local))
        {
            first = std::min(first, run);
            last = run;
        }
    }
    if (first == m_runBounds.size())
    {
        return Span{};
    }
    return Span{first * kRunLength, std::min(count, (last + 1) * kRunLength + 2)};
}

Vec2 StripNode::textureShift() const
{
    // With a repeating texture a whole-number shift changes nothing on screen, but keeps the
    // coordinates small: far along the ground they would lose precision on the device.
    if (m_texture && m_texture->isRepeat())
    {
        return Vec2(std::floor(m_minTexCoord.x), std::floor(m_minTexCoord.y));
    }
    return Vec2();
}

void StripNode::draw(Renderer& renderer, const AffineTransform& transform)
{
    if (m_positions.size() < 3 || m_missingPicture)
    {
        return;
    }
    const Span span = spanInView(renderer, transform);
    if (span.end - span.begin < 3)
    {
        return; // wholly out of view
    }
    const Vec2 shift = textureShift();
    const Color4B color{m_displayedColor.r, m_displayedColor.g, m_displayedColor.b, m_displayedOpacity};
    if (!m_worldValid || !(span == m_worldSpan) || !sameTransform(transform, m_worldTransform) ||
        !(shift == m_worldShift) || !(color == m_worldColor))
    {
        m_worldVertices.resize(span.end - span.begin);
        for (size_t i = span.begin; i < span.end; ++i)
        {
            const Vec2 world = transform.apply(m_positions[i]);
            m_worldVertices[i - span.begin] =
                Vertex{world.x, world.y, m_texCoords[i].x - shift.x, m_texCoords[i].y - shift.y, color};
        }
        m_worldValid = true;
        m_worldSpan = span;
        m_worldTransform = transform;
        m_worldShift = shift;
        m_worldColor = color;
        ++m_transformCount;
    }
    renderer.drawTriangleStrip(m_texture.get(), m_worldVertices.data(), m_worldVertices.size());
}

} // namespace eng
