// The drawing interface a backend implements; nodes describe what to draw, backends how.
#pragma once

#include "engine/core/Geometry.h"

#include <string>
#include <vector>

namespace engine {

class Texture2D;

enum class TextAlignment { LEFT, CENTER, RIGHT };
enum class VerticalTextAlignment { TOP, CENTER, BOTTOM };

// One textured quad. `textureRect` is in texture pixels: its origin is where the picture starts
// in the texture, its size the picture's size as drawn. A `rotated` picture is stored turned 90
// degrees clockwise (TexturePacker's convention), so in the texture it covers width and height
// swapped. `quad` is the node-local rectangle in design points that the picture fills (already
// shifted by the frame's trim offset). The backend tints with `color` (multiply) and `opacity`.
struct TextureQuad {
    Texture2D* texture = nullptr;
    Rect textureRect;
    bool rotated = false;
    Rect quad;
    bool flipX = false;
    bool flipY = false;
    Color3B color;
    uint8_t opacity = 255;
    // Added onto what is below instead of blended over it (particle files with the
    // destination blend factor ONE).
    bool additive = false;
};

// A run of TrueType text laid out in `dimensions` (design points; zero = one line as wide as
// needed) with the node's local origin at the bottom-left of that box.
struct TextRun {
    std::string fontName;
    float fontSize = 12.f;
    std::string text;
    Size dimensions;
    TextAlignment hAlign = TextAlignment::CENTER;
    VerticalTextAlignment vAlign = VerticalTextAlignment::TOP;
    Color3B color;
    uint8_t opacity = 255;
};

// Where a quad lands: its four corners in world coordinates (bottom-left, bottom-right,
// top-right, top-left of the node-local rectangle, y up) and the texture coordinates of each,
// normalised to a texture of `textureWidth` x `textureHeight` pixels, with the sheet's rotation
// and the flips applied. Every backend draws the same picture from the same geometry.
void quadGeometry(const TextureQuad& q, const AffineTransform& world, float textureWidth, float textureHeight,
                  Vec2 corners[4], Vec2 uv[4]);

// The corners of a node-local rectangle in world coordinates, in the order quadGeometry gives.
void rectCorners(const Rect& r, const AffineTransform& world, Vec2 corners[4]);

// Where a text picture of w x h design points sits in its run's box (node-local), by the
// run's alignments; a zero box dimension is the picture's own.
Rect textPlacement(const TextRun& run, float w, float h);

// ---- rules every renderer (SDL, GLES2, and their offscreen forms) follows alike ----

// The show-all fit of a design space into a frame: one uniform scale (frame pixels per design
// point) that shows all of it, centred, with bars on the two sides left over. `viewport` is in
// frame pixels, origin top-left. A frame or design space without area gets the whole frame at 1.
struct ShowAllFit {
    Rect viewport;
    float scale = 1.f;
};
ShowAllFit fitShowAll(const Size& frame, const Size& design);

// What a text run is rasterised at: `scale` is the output pixels per node-local point (the
// frame's `viewScale` times the node's own scale, the length of `world`'s x axis), `pixelSize`
// the font size at that scale, rounded, at least 1. Drawn so, text stays crisp at any scale.
struct TextRaster {
    float scale = 1.f;
    int pixelSize = 1;
};
TextRaster textRaster(const TextRun& run, const AffineTransform& world, float viewScale);

// How long a renderer keeps the texture of a text nobody draws (a counting label makes a new
// text every frame), and how often it looks: frames.
constexpr unsigned long kTextKeepFrames = 180;
constexpr unsigned long kTextSweepEveryFrames = 60;
// Drops from a text cache (a map whose values have `lastUsed`, the frame they were last drawn
// in) the entries unused for longer than kTextKeepFrames, on every kTextSweepEveryFrames-th
// frame; `release(value)` frees an entry's texture first.
template <class Cache, class Release>
void expireUnusedTexts(Cache& cache, unsigned long frame, Release release)
{
    if (frame % kTextSweepEveryFrames != 0) return;
    for (auto it = cache.begin(); it != cache.end();) {
        if (frame - it->second.lastUsed > kTextKeepFrames) {
            release(it->second);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

// Whether a quad is upright on screen: no quarter turn, possibly mirrored. `corners` are in the
// order quadGeometry gives them, in any one space (design points or output pixels); with `uv`,
// its texture coordinates must run along the same axes too. Edges within 0.001 count as level.
bool uprightOnScreen(const Vec2 corners[4], const Vec2* uv = nullptr);

// A frame's clip rectangles in output pixels (origin top-left), innermost last. The bottom one
// is the viewport, which no pop removes.
class ClipStack {
public:
    ClipStack() { m_rects.reserve(16); }
    // A new frame: the viewport alone, its edges rounded to whole pixels.
    void reset(const Rect& viewport);
    // `designRect` through the frame's mapping (design point (x, y) to output pixel
    // (viewport.x + x * scale, viewport.y + (designHeight - y) * scale)), its edges rounded to
    // whole pixels so that adjacent clips (the tiles of a transition) meet without gaps, cut to
    // the clip it nests in. It may come out empty: then nothing draws until its pop.
    void push(const Rect& designRect, const Rect& viewport, float designHeight, float scale);
    void pop();
    bool empty() const { return m_rects.empty(); }
    const Rect& top() const { return m_rects.back(); }
    const Rect& viewport() const { return m_rects.front(); }

private:
    std::vector<Rect> m_rects;
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // `viewport` is the letter-box rectangle in window pixels (origin top-left) that the design
    // space `designSize` (origin bottom-left) is fitted into.
    virtual void beginFrame(const Rect& viewport, const Size& designSize) = 0;
    virtual void endFrame() = 0;

    // `world` maps node-local design points to design space.
    virtual void drawQuad(const TextureQuad& quad, const AffineTransform& world) = 0;
    virtual void drawSolidRect(const Rect& localRect, const AffineTransform& world, const Color4B& color) = 0;
    virtual void drawText(const TextRun& run, const AffineTransform& world) = 0;

    // Restricts drawing to a rectangle in design space until the matching pop (nests: intersect).
    virtual void pushClipRect(const Rect& designRect) { (void)designRect; }
    virtual void popClipRect() {}
};

// The null backend's renderer: draws nothing, counts what it was asked to draw.
class NullRenderer : public Renderer {
public:
    void beginFrame(const Rect&, const Size&) override { ++frames; quads = rects = texts = 0; }
    void endFrame() override {}
    void drawQuad(const TextureQuad&, const AffineTransform&) override { ++quads; }
    void drawSolidRect(const Rect&, const AffineTransform&, const Color4B&) override { ++rects; }
    void drawText(const TextRun&, const AffineTransform&) override { ++texts; }

    // Counts of the last frame, and frames begun.
    int quads = 0, rects = 0, texts = 0;
    long frames = 0;
};

} // namespace engine
