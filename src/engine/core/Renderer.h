// The drawing interface a backend implements; nodes describe what to draw, backends how.
#pragma once

#include "engine/core/Geometry.h"

#include <string>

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
