#pragma once

#include "base/RefPtr.h"
#include "node/Node.h"
#include "node/Sprite.h"
#include "render/Renderer.h"

#include <vector>

namespace eng
{

/// Shows part of a sprite's picture by a percentage: a bar that fills along the axes, or a
/// sweep around a centre. The node takes the sprite's size; the sprite itself is not a child
/// (its picture, texture rectangle, flips, colour and opacity are used).
class ProgressTimer : public Node
{
public:
    enum class Type
    {
        /// Fills from the midpoint along the axes chosen by the change rate.
        Bar,
        /// Sweeps clockwise from twelve o'clock around the midpoint.
        Radial,
    };

    /// A radial display of `sprite` at 0 %.
    static ProgressTimer* create(Sprite* sprite);
    bool init() override { return init(nullptr); }
    bool init(Sprite* sprite);

    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return m_sprite.get(); }
    void setType(Type type);
    Type getType() const { return m_type; }
    /// 0 to 100; values outside are clamped.
    void setPercentage(float percentage);
    float getPercentage() const { return m_percentage; }
    /// In unit coordinates of the picture ((0, 0) bottom left). Bar: the point the bar grows
    /// from ((0, 0.5) fills from the left); radial: the centre of the sweep.
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getMidpoint() const { return m_midpoint; }
    /// Bar only: how much each axis follows the percentage (0: always full, 1: grows with it);
    /// (1, 0) is a horizontal bar.
    void setBarChangeRate(const Vec2& rate);
    const Vec2& getBarChangeRate() const { return m_barChangeRate; }
    /// Radial only: sweep counter-clockwise instead.
    void setReverseDirection(bool reverse);
    bool isReverseDirection() const { return m_reverse; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

private:
    void rebuild();
    void buildBar();
    void buildRadial();
    /// A node-space vertex for a point of the unit square of the picture.
    Vertex vertexAt(const Vec2& unit) const;

    RefPtr<Sprite> m_sprite;
    Type m_type = Type::Radial;
    float m_percentage = 0.0f;
    Vec2 m_midpoint{0.5f, 0.5f};
    Vec2 m_barChangeRate{1.0f, 1.0f};
    bool m_reverse = false;

    /// Quads in node space (a radial sweep uses quads with two equal corners as triangles).
    std::vector<Vertex> m_local;
    std::vector<Vertex> m_world;
};

} // namespace eng
