// Shared pieces of the GLES2 tests: picture comparison against the SDL renderer's offscreen frame.
#pragma once

#include "engine/image/Image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace glestest {

// How two pictures of one frame differ, over the RGB channels.
struct PictureDiff {
    double meanAbs = 0;        // mean absolute difference per channel, 0..255
    double fractionOver = 0;   // share of pixels with a channel differing by more than `far`
    int maxDiff = 0;
    long pixels = 0;
};

inline PictureDiff compare(const engine::Image& a, const engine::Image& b, int far = 48)
{
    PictureDiff d;
    if (a.width != b.width || a.height != b.height) {
        d.meanAbs = 255;
        d.fractionOver = 1;
        d.maxDiff = 255;
        return d;
    }
    const size_t n = static_cast<size_t>(a.width) * a.height;
    long long sum = 0;
    long over = 0;
    for (size_t i = 0; i < n; ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int diff = std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c]));
            sum += diff;
            worst = std::max(worst, diff);
        }
        d.maxDiff = std::max(d.maxDiff, worst);
        over += worst > far;
    }
    d.pixels = static_cast<long>(n);
    d.meanAbs = static_cast<double>(sum) / (3.0 * static_cast<double>(n));
    d.fractionOver = static_cast<double>(over) / static_cast<double>(n);
    return d;
}

inline std::ostream& operator<<(std::ostream& os, const PictureDiff& d)
{
    return os << "mean " << d.meanAbs << ", far " << d.fractionOver * 100.0 << "%, max " << d.maxDiff;
}

// A picture of both renderers side by side with their difference, for a person to look at:
// written to $PELLORA_SHOTS_DIR when set.
inline void keepPictures(const std::string& name, const engine::Image& gles, const engine::Image& sdl)
{
    const char* dir = std::getenv("PELLORA_SHOTS_DIR");
    if (!dir || gles.width != sdl.width || gles.height != sdl.height) return;
    engine::Image side;
    side.width = gles.width * 3;
    side.height = gles.height;
    side.rgba.assign(static_cast<size_t>(side.width) * side.height * 4, 255);
    for (int y = 0; y < gles.height; ++y)
        for (int x = 0; x < gles.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * gles.width + x) * 4;
            uint8_t* g = &side.rgba[(static_cast<size_t>(y) * side.width + x) * 4];
            uint8_t* s = g + static_cast<size_t>(gles.width) * 4;
            uint8_t* df = s + static_cast<size_t>(gles.width) * 4;
            for (int c = 0; c < 3; ++c) {
                g[c] = gles.rgba[i + c];
                s[c] = sdl.rgba[i + c];
                df[c] = static_cast<uint8_t>(255 - std::min(255, 4 * std::abs(int(gles.rgba[i + c]) - int(sdl.rgba[i + c]))));
            }
        }
    engine::writePngFile(std::string(dir) + "/gles-vs-sdl-" + name + ".png", side);
}

} // namespace glestest

#include "engine/core/Renderer.h"
#include "engine/scene/Node.h"

#include <vector>

namespace glestest {

// Draws one quad as given (for what no node asks for alone: additive, flips of a rotated frame).
class QuadNode : public engine::Node {
public:
    explicit QuadNode(const engine::TextureQuad& q) : m_quad(q) {}
    void draw(engine::Renderer& r, const engine::AffineTransform& world, uint8_t) override { r.drawQuad(m_quad, world); }
    engine::TextureQuad m_quad;
};

// A rectangle filled through a clip (only the clip's part shows).
class ClippedFill : public engine::Node {
public:
    ClippedFill(const engine::Rect& fillRect, const engine::Rect& clip, const engine::Color4B& c)
        : m_fill(fillRect), m_clip(clip), m_color(c)
    {
    }
    void draw(engine::Renderer& r, const engine::AffineTransform& world, uint8_t) override
    {
        r.pushClipRect(m_clip);
        r.drawSolidRect(m_fill, world, m_color);
        r.popClipRect();
    }
    engine::Rect m_fill, m_clip;
    engine::Color4B m_color;
};

// Records what a frame asks a renderer to draw, to replay it into another renderer: what the
// renderer itself does per frame, apart from the scene graph's walk.
class RecordingRenderer : public engine::Renderer {
public:
    struct Call {
        enum Kind { QUAD, RECT, TEXT, PUSH_CLIP, POP_CLIP } kind;
        engine::TextureQuad quad;
        engine::TextRun text;
        engine::Rect rect;
        engine::Color4B color;
        engine::AffineTransform world;
    };
    void beginFrame(const engine::Rect& viewport, const engine::Size& designSize) override
    {
        calls.clear();
        m_viewport = viewport;
        m_design = designSize;
    }
    void endFrame() override {}
    void drawQuad(const engine::TextureQuad& q, const engine::AffineTransform& w) override
    {
        calls.push_back(Call{Call::QUAD, q, {}, {}, {}, w});
    }
    void drawSolidRect(const engine::Rect& r, const engine::AffineTransform& w, const engine::Color4B& c) override
    {
        calls.push_back(Call{Call::RECT, {}, {}, r, c, w});
    }
    void drawText(const engine::TextRun& t, const engine::AffineTransform& w) override
    {
        calls.push_back(Call{Call::TEXT, {}, t, {}, {}, w});
    }
    void pushClipRect(const engine::Rect& r) override { calls.push_back(Call{Call::PUSH_CLIP, {}, {}, r, {}, {}}); }
    void popClipRect() override { calls.push_back(Call{Call::POP_CLIP, {}, {}, {}, {}, {}}); }

    // The recorded frame drawn by `r`, from beginFrame to endFrame.
    void replay(engine::Renderer& r) const
    {
        r.beginFrame(m_viewport, m_design);
        for (const Call& c : calls) {
            switch (c.kind) {
            case Call::QUAD: r.drawQuad(c.quad, c.world); break;
            case Call::RECT: r.drawSolidRect(c.rect, c.world, c.color); break;
            case Call::TEXT: r.drawText(c.text, c.world); break;
            case Call::PUSH_CLIP: r.pushClipRect(c.rect); break;
            case Call::POP_CLIP: r.popClipRect(); break;
            }
        }
        r.endFrame();
    }
    std::vector<Call> calls;

private:
    engine::Rect m_viewport;
    engine::Size m_design;
};

} // namespace glestest
