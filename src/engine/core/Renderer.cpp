// Quad geometry and the drawing rules shared by every backend.
#include "engine/core/Renderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

// Works out where pictures, text and clip rectangles land, without drawing anything itself.
// Node-local corners go through the world transform in the fixed order bottom-left, bottom-right,
// top-right, top-left, and quadGeometry pairs texture coordinates with them by index, so the two
// orders must change together. ClipStack maps design rectangles to whole output pixels and cuts
// each to the one below it; reset has to come first in a frame so that the viewport bounds the
// rest.
void rectCorners(const Rect& r, const AffineTransform& world, Vec2 corners[4])
{
    const Vec2 local[4] = {{r.getMinX(), r.getMinY()}, {r.getMaxX(), r.getMinY()},
                           {r.getMaxX(), r.getMaxY()}, {r.getMinX(), r.getMaxY()}};
    for (int i = 0; i < 4; ++i) corners[i] = world.apply(local[i]);
}

void quadGeometry(const TextureQuad& q, const AffineTransform& world, float textureWidth, float textureHeight,
                  Vec2 corners[4], Vec2 uv[4])
{
    rectCorners(q.quad, world, corners);
    const float u0 = q.textureRect.origin.x, v0 = q.textureRect.origin.y;
    const float w = q.textureRect.size.width, h = q.textureRect.size.height;
    if (!q.rotated) {
        uv[0] = {u0, v0 + h}; uv[1] = {u0 + w, v0 + h}; uv[2] = {u0 + w, v0}; uv[3] = {u0, v0};
    } else {
        // Stored turned 90 degrees clockwise: the picture's top edge is the region's right edge.
        uv[0] = {u0, v0}; uv[1] = {u0, v0 + w}; uv[2] = {u0 + h, v0 + w}; uv[3] = {u0 + h, v0};
    }
    // Flips exchange texture coordinates and leave the corners alone, so a flipped picture fills
    // the same rectangle. Done after the rotation branch, they mirror the picture as drawn, not as
    // stored.
    if (q.flipX) { std::swap(uv[0], uv[1]); std::swap(uv[2], uv[3]); }
    if (q.flipY) { std::swap(uv[0], uv[3]); std::swap(uv[1], uv[2]); }
    for (int i = 0; i < 4; ++i) uv[i] = Vec2(uv[i].x / textureWidth, uv[i].y / textureHeight);
}

Rect textPlacement(const TextRun& run, float w, float h)
{
    const float boxW = run.dimensions.width > 0.f ? run.dimensions.width : w;
    const float boxH = run.dimensions.height > 0.f ? run.dimensions.height : h;
    float x = 0.f, y = 0.f;
    if (run.hAlign == TextAlignment::CENTER) x = (boxW - w) * 0.5f;
    else if (run.hAlign == TextAlignment::RIGHT) x = boxW - w;
    if (run.vAlign == VerticalTextAlignment::TOP) y = boxH - h;
    else if (run.vAlign == VerticalTextAlignment::CENTER) y = (boxH - h) * 0.5f;
    return Rect(x, y, w, h);
}

ShowAllFit fitShowAll(const Size& frame, const Size& design)
{
    ShowAllFit fit;
    if (design.width <= 0.f || design.height <= 0.f || frame.width <= 0.f || frame.height <= 0.f) {
        fit.viewport = Rect(0, 0, frame.width, frame.height);
        return fit;
    }
    // The tighter axis decides: a 1000 x 600 frame and a 480 x 320 design give min(2.083, 1.875) =
    // 1.875, so the viewport is 900 x 600 with bars of 50 at left and right.
    fit.scale = std::min(frame.width / design.width, frame.height / design.height);
    const float w = design.width * fit.scale, h = design.height * fit.scale;
    fit.viewport = Rect((frame.width - w) * 0.5f, (frame.height - h) * 0.5f, w, h);
    return fit;
}

TextRaster textRaster(const TextRun& run, const AffineTransform& world, float viewScale)
{
    const float sx = std::sqrt(world.a * world.a + world.b * world.b);
    TextRaster r;
    // An x axis of length zero counts as 1, so a collapsed node does not by itself turn the scale
    // into 0, by which drawText later divides.
    r.scale = viewScale * (sx > 0.f ? sx : 1.f);
    r.pixelSize = std::max(1, static_cast<int>(std::lround(run.fontSize * r.scale)));
    return r;
}

bool uprightOnScreen(const Vec2 c[4], const Vec2* uv)
{
    const auto same = [](float a, float b) { return std::fabs(a - b) < 0.001f; };
    const auto level = [&same](const Vec2* p) {
        return same(p[0].y, p[1].y) && same(p[1].x, p[2].x) && same(p[3].x, p[0].x) && same(p[2].y, p[3].y);
    };
    return level(c) && (!uv || level(uv));
}

void ClipStack::reset(const Rect& viewport)
{
    m_rects.clear();
    m_rects.push_back(Rect(std::round(viewport.origin.x), std::round(viewport.origin.y), std::round(viewport.size.width),
                           std::round(viewport.size.height)));
}

void ClipStack::push(const Rect& d, const Rect& viewport, float designHeight, float scale)
{
    const auto toPx = [&](float x, float y) {
        return Vec2(viewport.origin.x + x * scale, viewport.origin.y + (designHeight - y) * scale);
    };
    const Vec2 a = toPx(d.getMinX(), d.getMaxY());
    const Vec2 b = toPx(d.getMaxX(), d.getMinY());
    float x0 = std::round(a.x), y0 = std::round(a.y), x1 = std::round(b.x), y1 = std::round(b.y);
    if (!m_rects.empty()) {
        const Rect& top = m_rects.back();
        x0 = std::max(x0, top.getMinX()); y0 = std::max(y0, top.getMinY());
        x1 = std::min(x1, top.getMaxX()); y1 = std::min(y1, top.getMaxY());
    }
    // A clip outside its parent gives x1 < x0 or y1 < y0. Clamping the size to 0 still pushes an
    // entry, so the matching pop removes this one and not the parent's.
    m_rects.push_back(Rect(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)));
}

void ClipStack::pop()
{
    if (m_rects.size() > 1) m_rects.pop_back();
}

} // namespace engine
