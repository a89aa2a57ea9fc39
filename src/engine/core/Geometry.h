// Plain value types of the 2D layer: points, sizes, rectangles, colours and affine transforms.
#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

// Small value types that are copied freely and own nothing, with their arithmetic inline. Points
// and sizes make up rectangles, and an affine transform maps either a point or a whole rectangle,
// the latter by mapping its corners as points. Transforms chain through concat and are undone
// through inverse, so a position can be carried from a node's space outwards and back. Equality is
// exact on floats throughout; only the point type offers a comparison with a tolerance.
struct Vec2 {
    float x = 0.f;
    float y = 0.f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y); }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    bool fuzzyEquals(const Vec2& o, float eps) const
    {
        // The tolerance applies to each axis separately and not to the distance: with eps 4, (3,
        // 4) equals (0, 0) although they lie 5 apart.
        return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps;
    }
};
using Point = Vec2;

struct Size {
    float width = 0.f;
    float height = 0.f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr Size operator/(float s) const { return {width / s, height / s}; }
    constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }
};

struct Rect {
    // The corner with the smallest x and y as long as the size is not negative; the min and max
    // getters do not reorder the edges.
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    float getMaxY() const { return origin.y + size.height; }
    Vec2 center() const { return {getMidX(), getMidY()}; }

    // Edges included, like a hit test on a button's box expects.
    bool containsPoint(const Vec2& p) const
    {
        // A point on the shared edge of two adjoining rectangles is inside both, and an empty
        // rectangle still contains its own origin.
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    bool intersectsRect(const Rect& r) const
    {
        // Looks for a gap on either axis and negates the result. The comparisons are strict, so
        // touching counts as meeting: x ranges 0..10 and 10..20 intersect, given that the y ranges
        // overlap.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    bool equals(const Rect& r) const { return origin == r.origin && size == r.size; }
    bool operator==(const Rect& r) const { return equals(r); }
    bool operator!=(const Rect& r) const { return !equals(r); }
};

struct Color3B {
    // The default is white, not black.
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }

    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
};

struct Color4B {
    // The default is opaque white, so a colour left unset is visible.
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr Color4B(const Color3B& c, uint8_t a_) : r(c.r), g(c.g), b(c.b), a(a_) {}
    constexpr Color3B rgb() const { return {r, g, b}; }
    constexpr bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Color4B& o) const { return !(*this == o); }
};

// Row-vector affine transform:  x' = a*x + c*y + tx,  y' = b*x + d*y + ty.
struct AffineTransform {
    // These defaults are the identity, and identity() depends on them through its empty braces.
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f;
    float tx = 0.f, ty = 0.f;

    static constexpr AffineTransform identity() { return {}; }
    static AffineTransform make(float a, float b, float c, float d, float tx, float ty)
    {
        AffineTransform t;
        t.a = a; t.b = b; t.c = c; t.d = d; t.tx = tx; t.ty = ty;
        return t;
    }
    static AffineTransform translation(float x, float y) { return make(1, 0, 0, 1, x, y); }
    // Scales about the origin (0, 0); scaling about another point needs a translation before and
    // after.
    static AffineTransform scale(float sx, float sy) { return make(sx, 0, 0, sy, 0, 0); }

    // With a = d = 2, b = c = 0, tx = 10 and ty = 5, the point (3, 4) goes to (16, 13).
    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Transforms the four corners and returns their enclosing axis-aligned rectangle.
    Rect apply(const Rect& r) const;
    AffineTransform inverse() const;

    bool operator==(const AffineTransform& o) const
    {
        return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
    }
};

// First `t1`, then `t2` (a child's node-to-parent concatenated with the parent's node-to-world).
AffineTransform concat(const AffineTransform& t1, const AffineTransform& t2);

inline Rect AffineTransform::apply(const Rect& r) const
{
    // All four corners are needed, because after a rotation or skew any of them may be the extreme
    // one. A quarter turn (a = 0, b = 1, c = -1, d = 0) takes the rectangle at (0, 0) sized 4 by 2
    // to origin (-2, 0), size 2 by 4.
    const Vec2 p[4] = {apply(Vec2(r.getMinX(), r.getMinY())), apply(Vec2(r.getMaxX(), r.getMinY())),
                       apply(Vec2(r.getMinX(), r.getMaxY())), apply(Vec2(r.getMaxX(), r.getMaxY()))};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::fmin(minX, p[i].x); maxX = std::fmax(maxX, p[i].x);
        minY = std::fmin(minY, p[i].y); maxY = std::fmax(maxY, p[i].y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

inline AffineTransform AffineTransform::inverse() const
{
    const float det = a * d - b * c;
    // A transform that flattens an axis, such as a scale of 0, has no inverse; the identity comes
    // back in its place, and the caller cannot tell the two cases apart by the result. The test is
    // exact, so a tiny determinant is still inverted.
    if (det == 0.f) return identity();
    const float inv = 1.f / det;
    // The translation terms undo tx and ty after they have passed through the inverted matrix. For
    // scale 2 with translation (10, 6), det is 4 and the result is scale 0.5 with translation (-5,
    // -3), which takes (16, 14) back to (3, 4).
    return make(inv * d, -inv * b, -inv * c, inv * a, inv * (c * ty - d * tx), inv * (b * tx - a * ty));
}

inline AffineTransform concat(const AffineTransform& t1, const AffineTransform& t2)
{
    // The order matters, as t2 also acts on the translation of t1. Scale 2 and then a shift of 10
    // takes x = 1 to 12; the shift first and then the scale takes it to 22.
    return AffineTransform::make(t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,
                                 t1.c * t2.a + t1.d * t2.c, t1.c * t2.b + t1.d * t2.d,
                                 t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty);
}

} // namespace engine
