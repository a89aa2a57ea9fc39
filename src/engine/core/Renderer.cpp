// Quad geometry shared by every backend.
#include "engine/core/Renderer.h"

#include <utility>

namespace engine {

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

} // namespace engine
