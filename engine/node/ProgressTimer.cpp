/*
 * Draws part of a sprite's picture as textured quads, chosen by a percentage. The setters only
 * store values; draw calls rebuild every time, which fills m_local through buildBar or
 * buildRadial, and then writes transformed, tinted copies to m_world. Both builders work in the
 * unit square of the picture with y pointing up, and vertexAt turns such points into node
 * positions and texture coordinates. An empty m_local means there is nothing to draw.
 */
#include "node/ProgressTimer.h"

#include "render/TexCoords.h"
#include "render/Texture2D.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace eng
{

ProgressTimer* ProgressTimer::create(Sprite* sprite)
{
    return createAutoreleased<ProgressTimer>(sprite);
}

bool ProgressTimer::init(Sprite* sprite)
{
    if (!Node::init())
    {
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite)
{
    m_sprite = sprite;
    // The size is copied here only, so a later change of the sprite's content size needs another
    // call. A null sprite gives an empty size.
    setContentSize(sprite ? sprite->getContentSize() : Size());
}

void ProgressTimer::setType(Type type)
{
    m_type = type;
}

void ProgressTimer::setPercentage(float percentage)
{
    // std::clamp would let NaN through, because its comparisons with NaN are false.
    m_percentage = std::isnan(percentage) ? 0.0f : std::clamp(percentage, 0.0f, 100.0f);
}

void ProgressTimer::setMidpoint(const Vec2& midpoint)
{
    // buildRadial relies on a centre inside the unit square; outside it, the distances to the
    // edges could turn negative.
    m_midpoint = Vec2(std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f));
}

void ProgressTimer::setBarChangeRate(const Vec2& rate)
{
    m_barChangeRate = Vec2(std::clamp(rate.x, 0.0f, 1.0f), std::clamp(rate.y, 0.0f, 1.0f));
}

void ProgressTimer::setReverseDirection(bool reverse)
{
    m_reverse = reverse;
}

Vertex ProgressTimer::vertexAt(const Vec2& unit) const
{
    const Rect rect = m_sprite->getRectInTexture();
    const Texture2D* texture = m_sprite->getTexture();
    // v = 0 is the top row of the picture, as for sprites.
    auto [u0, u1, vTop, vBottom] = TexCoords::of(texture, rect);
    // Flips swap only texture coordinates: the picture is mirrored, but the shape still fills from
    // the same side.
    if (m_sprite->isFlipX())
    {
        std::swap(u0, u1);
    }
    if (m_sprite->isFlipY())
    {
        std::swap(vTop, vBottom);
    }
    Vertex vertex;
    vertex.x = unit.x * rect.size.width;
    vertex.y = unit.y * rect.size.height;
    vertex.u = u0 + (u1 - u0) * unit.x;
    vertex.v = vBottom + (vTop - vBottom) * unit.y;
    return vertex;
}

void ProgressTimer::rebuild()
{
    // Cleared before the early returns, so that draw never shows quads of an earlier state.
    m_local.clear();
    if (!m_sprite || m_percentage <= 0.0f)
    {
        return;
    }
    const Size& size = m_sprite->getTextureRect().size;
    if (size.width <= 0.0f || size.height <= 0.0f)
    {
        return;
    }
    if (m_type == Type::Bar)
    {
        buildBar();
    }
    else
    {
        buildRadial();
    }
}

void ProgressTimer::buildBar()
{
    const float alpha = m_percentage / 100.0f;
    // Along each axis the shown part has length e and contains the midpoint, split in the
    // midpoint's proportion: a midpoint of 0 grows from the low edge, 1 from the high edge.
    auto span = [&](float midpoint, float rate, float& low, float& high)
    {
        // Rate 0 keeps the full length and rate 1 follows the percentage. At 25 % with rate 0.5
        // the extent is 0.625, and a midpoint of 0.5 places it from 0.1875 to 0.8125.
        const float extent = (1.0f - rate) + rate * alpha;
        low = midpoint * (1.0f - extent);
        high = low + extent;
        return extent > 0.0f;
    };
    float x0 = 0.0f, x1 = 0.0f, y0 = 0.0f, y1 = 0.0f;
    if (!span(m_midpoint.x, m_barChangeRate.x, x0, x1) || !span(m_midpoint.y, m_barChangeRate.y, y0, y1))
    {
        return;
    }
    m_local = {vertexAt({x0, y0}), vertexAt({x1, y0}), vertexAt({x0, y1}), vertexAt({x1, y1})};
}

void ProgressTimer::buildRadial()
{
    const float sweep = 2.0f * std::numbers::pi_v<float> * m_percentage / 100.0f;
    const float side = m_reverse ? -1.0f : 1.0f;
    const Vec2 centre = m_midpoint;
    // Angles run clockwise from straight up (counter-clockwise when reversed).
    auto angleOf = [&](const Vec2& p)
    {
        // With x as the first argument the angle starts at straight up: from the middle, the top
        // right corner is at pi/4, and the top left at -pi/4 becomes 7 pi/4.
        float angle = std::atan2(side * (p.x - centre.x), p.y - centre.y);
        return angle < 0.0f ? angle + 2.0f * std::numbers::pi_v<float> : angle;
    };
    auto edgePoint = [&](float angle)
    {
        // Follows a ray from the centre to the nearest edge in its way: from the middle, pi/2
        // reaches (1, 0.5) after 0.5. Components near zero are skipped to avoid dividing by them.
        const Vec2 direction(side * std::sin(angle), std::cos(angle));
        float reach = 2.0f; // longer than any way out of the unit square
        if (direction.x > 1e-6f)
        {
            reach = std::min(reach, (1.0f - centre.x) / direction.x);
        }
        else if (direction.x < -1e-6f)
        {
            reach = std::min(reach, -centre.x / direction.x);
        }
        if (direction.y > 1e-6f)
        {
            reach = std::min(reach, (1.0f - centre.y) / direction.y);
        }
        else if (direction.y < -1e-6f)
        {
            reach = std::min(reach, -centre.y / direction.y);
        }
        return centre + direction * reach;
    };
    std::array<std::pair<float, Vec2>, 4> corners = {
        {{0.0f, {1.0f, 1.0f}}, {0.0f, {1.0f, 0.0f}}, {0.0f, {0.0f, 0.0f}}, {0.0f, {0.0f, 1.0f}}}};
    for (auto& corner : corners)
    {
        corner.first = angleOf(corner.second);
    }
    // The order in which the sweep meets the corners depends on the midpoint and the direction, so
    // it is sorted rather than fixed.
    std::sort(corners.begin(), corners.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<Vec2> outline{edgePoint(0.0f)};
    for (const auto& corner : corners)
    {
        // Corners exactly at the start or end of the sweep are left out, as edgePoint supplies
        // those points. At 50 % from the middle, the two right corners pass and the outline has
        // four points, making three triangles.
        if (corner.first > 0.0f && corner.first < sweep)
        {
            outline.push_back(corner.second);
        }
    }
    outline.push_back(edgePoint(sweep));
    // Each triangle (centre, a, b) as a quad whose two left corners coincide.
    const Vertex middle = vertexAt(centre);
    for (size_t i = 0; i + 1 < outline.size(); ++i)
    {
        m_local.push_back(middle);
        m_local.push_back(vertexAt(outline[i]));
        m_local.push_back(middle);
        m_local.push_back(vertexAt(outline[i + 1]));
    }
}

void ProgressTimer::draw(Renderer& renderer, const AffineTransform& transform)
{
    rebuild();
    // Also covers a missing sprite, for which rebuild leaves the list empty, so the sprite can be
    // used below.
    if (m_local.empty())
    {
        return;
    }
    const Color3B& tint = m_sprite->getColor();
    // Adding 127 rounds to the nearest value: 255 with 255 stays 255, and 128 with 128 gives 64.
    auto mix = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); };
    const Color4B color{mix(tint.r, m_displayedColor.r), mix(tint.g, m_displayedColor.g),
                        mix(tint.b, m_displayedColor.b), mix(m_sprite->getOpacity(), m_displayedOpacity)};
    m_world.resize(m_local.size());
    for (size_t i = 0; i < m_local.size(); ++i)
    {
        const Vec2 world = transform.apply(Vec2(m_local[i].x, m_local[i].y));
        m_world[i] = Vertex{world.x, world.y, m_local[i].u, m_local[i].v, color};
    }
    renderer.drawQuads(m_sprite->getTexture(), m_world.data(), m_world.size() / 4);
}

} // namespace eng
