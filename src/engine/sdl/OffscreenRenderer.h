// Offscreen drawing: the scene into a software-rendered SDL surface, read back or written as PNG.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/image/Image.h"
#include "engine/sdl/SdlRenderer.h"

#include <memory>
#include <string>

struct SDL_Surface;
struct SDL_Renderer;

namespace engine {
class Scene;
}

namespace engine::sdl {

// Needs no display and no SDL_Init: the software renderer draws straight into a surface.
// Making one installs the TrueType measurer for labels (see TextEngine).
// The design space (the director's win size) is letter-boxed into the surface the way a window
// of that size would show it; the director's own frame size and touch mapping are left alone.
class OffscreenRenderer {
public:
    explicit OffscreenRenderer(int width = 640, int height = 960);
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    // False when the surface or its renderer could not be made (logged).
    bool isValid() const { return m_renderer != nullptr; }
    int width() const;
    int height() const;

    // Draws `scene` (null: the director's running scene) as one frame; no time passes.
    void drawScene(Scene* scene = nullptr);
    // Writes the last frame as an RGBA PNG; false (logged) when it cannot be written.
    bool savePng(const std::string& path) const;
    // drawScene() then savePng().
    bool screenshot(const std::string& path);

    // The last frame's pixel at surface coordinates (origin top-left); transparent black outside.
    Color4B pixel(int x, int y) const;
    // The last frame as RGBA8, rows top to bottom.
    bool readPixels(Image& out) const;
    // The pixel under a design point (origin bottom-left).
    Color4B pixelAtDesign(const Vec2& designPoint) const;
    // The letter-box rectangle used for the last frame (surface pixels, origin top-left).
    const Rect& viewport() const { return m_viewport; }

    // The renderer itself, e.g. to install into the director so that every frame is drawn here
    // (its viewport is then the director's, taken from the director's frame size).
    SdlRenderer& renderer() { return *m_renderer; }

private:
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_sdl = nullptr;
    std::unique_ptr<SdlRenderer> m_renderer;
    Rect m_viewport;
};

// One process-wide offscreen renderer of the given size (made on first use, remade when the size
// changes; its uploaded textures stay for the next call): draws the director's running scene and
// writes it as PNG. What the harness's screenshot(path) and the headless runner's shots call.
bool screenshot(const std::string& path, int width = 640, int height = 960);

} // namespace engine::sdl
