// The SDL2 renderer behind engine::Renderer: textured quads, solid rects, text and clip rects.
#pragma once

#include "engine/core/Renderer.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace engine {
class Texture2D;
}

namespace engine::sdl {

struct TextureSlot;

// Draws into any SDL_Renderer (a window's, or a software one on a surface). A Texture2D's picture
// is taken from the texture cache (loadImageSurface) the first time it is drawn, and kept on the
// texture's backend slot.
// Design space (origin bottom-left) maps into the viewport the frame begins with.
class SdlRenderer : public Renderer {
public:
    // Does not own `renderer`; destroy this object before the SDL renderer.
    explicit SdlRenderer(SDL_Renderer* renderer);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void beginFrame(const Rect& viewport, const Size& designSize) override;
    // Like beginFrame, without clearing: draws over what the frame already shows (a caret).
    void beginOverlay(const Rect& viewport, const Size& designSize);
    void endFrame() override;
    void drawQuad(const TextureQuad& quad, const AffineTransform& world) override;
    void drawSolidRect(const Rect& localRect, const AffineTransform& world, const Color4B& color) override;
    void drawText(const TextRun& run, const AffineTransform& world) override;
    void pushClipRect(const Rect& designRect) override;
    void popClipRect() override;

    SDL_Renderer* sdlRenderer() const { return m_renderer; }
    // Colour the area outside the viewport (and the viewport before drawing) is cleared with.
    void setClearColor(const Color4B& c) { m_clear = c; }
    // Window pixels per design point in the current frame.
    float viewScale() const { return m_scale; }
    // Design point to output pixel (origin top-left) in the current frame.
    Vec2 toPixels(const Vec2& design) const;

    // Uploads (once) and returns the SDL texture of `texture`; null when its file cannot be decoded.
    SDL_Texture* textureFor(Texture2D* texture);

    // Per frame counts (for the stats line and tests).
    int quadsDrawn() const { return m_quads; }
    int textsDrawn() const { return m_textsDrawn; }

private:
    friend struct TextureSlot;
    void applyClip();
    void setMapping(const Rect& viewport, const Size& designSize);
    void drawTextured(SDL_Texture* tex, const Vec2 corners[4], const Vec2 uv[4], const Color4B& color);

    // A text drawn at one pixel size, white with its coverage as alpha (tinted when drawn).
    struct TextTexture {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        unsigned long lastUsed = 0;  // m_frame when last drawn
    };

    SDL_Renderer* m_renderer;
    Rect m_viewport;
    Size m_design;
    float m_scale = 1.f;
    Color4B m_clear{0, 0, 0, 255};
    ClipStack m_clips;
    std::unordered_set<TextureSlot*> m_slots;  // slots holding a texture of this renderer
    // By pixel size, layout and text; unused ones expire (see expireUnusedTexts).
    std::unordered_map<std::string, TextTexture> m_texts;
    unsigned long m_frame = 0;
    int m_quads = 0, m_textsDrawn = 0;
    bool m_software = false;
};

// The picture of `texture` in a 32-bit ARGB surface, reduced to the precision of its pixel format
// (RGBA4444 keeps 4 bits a channel, ... with the engine's ordered dithering, as every renderer
// shows it); decoded ahead when the texture cache does that. Null with one log line when it
// cannot be read.
SDL_Surface* loadImageSurface(const Texture2D& texture);

} // namespace engine::sdl
