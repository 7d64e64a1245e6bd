/*
 * Plain value types for 2D layout: points, sizes, rectangles and affine transforms, all in floats.
 * A rectangle is an origin plus a size, and its minimum and maximum edges are worked out on
 * demand, so the tests here expect sizes that are not negative. Transforms map points and
 * rectangles, and chain through `concat`, where the order matters.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace eng
{

struct Vec2
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float ax, float ay) : x(ax), y(ay) {}

    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Compares exactly; `equals` is the one to use for values that went through arithmetic.
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y); }
    // Spares the square root when lengths are only compared with each other.
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    constexpr float dot(const Vec2& o) const { return x * o.x + y * o.y; }
    // The sign tells the side: (1, 0) with (0, 1) gives 1, swapped it gives -1, and parallel
    // vectors give 0.
    constexpr float cross(const Vec2& o) const { return x * o.y - y * o.x; }
    Vec2 normalized() const
    {
        const float len = length();
        // A zero vector has no direction and comes back as zero, which avoids dividing by zero.
        return len > 0.0f ? Vec2(x / len, y / len) : Vec2();
    }
    // `t` is not limited to 0 to 1, so values outside run past the ends: from 0 to 10, a `t` of
    // 1.5 gives 15.
    static Vec2 lerp(const Vec2& a, const Vec2& b, float t) { return a + (b - a) * t; }
    // The tolerance applies to each axis by itself, not to the distance.
    bool equals(const Vec2& o, float epsilon = 1e-4f) const
    {
        return std::fabs(x - o.x) <= epsilon && std::fabs(y - o.y) <= epsilon;
    }
};

struct Size
{
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr Vec2 toVec2() const { return {width, height}; }
};

struct Rect
{
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    constexpr float getMinX() const { return origin.x; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMidX() const { return origin.x + size.width * 0.5f; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMaxY() const { return origin.y + size.height; }
    constexpr float getMidY() const { return origin.y + size.height * 0.5f; }
    // All four edges count as inside, so a point on the border shared by two neighbouring
    // rectangles is in both.
    constexpr bool containsPoint(const Vec2& p) const
    {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    // Touching edges count as meeting. Rectangles spanning 0 to 10 and 10 to 20 on x pass this
    // test, yet `intersection` gives an empty one for them.
    constexpr bool intersectsRect(const Rect& r) const
    {
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    /// The overlap of two rectangles; an empty rectangle when they do not meet.
    Rect intersection(const Rect& r) const
    {
        const float x0 = std::max(getMinX(), r.getMinX());
        const float y0 = std::max(getMinY(), r.getMinY());
        const float x1 = std::min(getMaxX(), r.getMaxX());
        const float y1 = std::min(getMaxY(), r.getMaxY());
        // An overlap without width or height becomes the default rectangle at (0, 0), so its
        // origin says nothing about where the two came close.
        if (x1 <= x0 || y1 <= y0)
        {
            return Rect();
        }
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    constexpr bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
};

/// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform
{
    // The defaults form the identity, which leaves points as they are.
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    static constexpr AffineTransform identity() { return {}; }

    constexpr Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// Applies `this` first, then `outer`.
    constexpr AffineTransform concat(const AffineTransform& outer) const
    {
        // Scaling by 2 and then moving by 10 takes x = 3 to 16; joined the other way round, the
        // move is scaled too and the result is 26.
        return {a * outer.a + b * outer.c,
                a * outer.b + b * outer.d,
                c * outer.a + d * outer.c,
                c * outer.b + d * outer.d,
                tx * outer.a + ty * outer.c + outer.tx,
                tx * outer.b + ty * outer.d + outer.ty};
    }
    AffineTransform inverted() const
    {
        const float det = a * d - b * c;
        // With a determinant of zero the transform flattens the plane and cannot be undone, so the
        // identity is returned. Callers that must notice this have to check for themselves.
        if (det == 0.0f)
        {
            return identity();
        }
        const float inv = 1.0f / det;
        // For a scale of 2 with a move of 10, the determinant is 4 and the inverse has scale 0.5
        // and move -5, which takes 16 back to 3.
        return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
    }
    /// The bounding box of a transformed rectangle.
    Rect applyToRect(const Rect& r) const
    {
        // All four corners are needed, because a rotation can make any of them the outermost. A
        // quarter turn that maps (x, y) to (-y, x) takes the rectangle (0, 0, 2, 1) to (-1, 0, 1,
        // 2).
        const Vec2 p[4] = {apply({r.getMinX(), r.getMinY()}), apply({r.getMaxX(), r.getMinY()}),
                           apply({r.getMinX(), r.getMaxY()}), apply({r.getMaxX(), r.getMaxY()})};
        float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (const Vec2& q : p)
        {
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
};

} // namespace eng
