// Offscreen pictures with the GLES2 renderer: a headless context, the renderer, a frame, PNG out.
#pragma once

#include "engine/gles/GlesRenderer.h"
#include "engine/gles/headless/HeadlessContext.h"
#include "engine/image/Image.h"

#include <memory>
#include <string>

namespace engine {
class Scene;
}

namespace engine::gles {

// The GLES2 counterpart of the SDL backend's OffscreenRenderer: the director's design space is
// letter-boxed into a width x height pbuffer as a window of that size would show it. Making one
// makes its context current and installs the TrueType measurer for labels.
class GlesOffscreen {
public:
    explicit GlesOffscreen(int width = 640, int height = 960);
    ~GlesOffscreen();
    GlesOffscreen(const GlesOffscreen&) = delete;
    GlesOffscreen& operator=(const GlesOffscreen&) = delete;

    bool isValid() const { return m_renderer && m_renderer->isValid(); }
    const std::string& error() const { return m_error; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Draws `scene` (null: the director's running scene) as one frame and reads it back; no time passes.
    void drawScene(Scene* scene = nullptr);
    // The last frame (RGBA8, rows top to bottom).
    const Image& pixels() const { return m_pixels; }
    Color4B pixel(int x, int y) const;
    Color4B pixelAtDesign(const Vec2& designPoint) const;
    bool savePng(const std::string& path) const;
    bool screenshot(const std::string& path);

    // Simulates Android's lost surface: the context (and every GL object in it) is destroyed, a
    // new one made current, and the renderer reloads everything into it.
    bool loseAndRestoreContext();

    GlesRenderer& renderer() { return *m_renderer; }
    HeadlessContext& context() { return *m_context; }

private:
    int m_width, m_height;
    std::unique_ptr<HeadlessContext> m_context;
    std::unique_ptr<GlesRenderer> m_renderer;
    Image m_pixels;
    Rect m_viewport;
    std::string m_error;
};

} // namespace engine::gles
