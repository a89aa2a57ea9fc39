// OffscreenRenderer: a software SDL renderer on an ARGB surface, PNG out through SDL_image.
#include "engine/sdl/OffscreenRenderer.h"

#include "engine/text/TextEngine.h"

#include "engine/core/Director.h"
#include "engine/scene/Scene.h"
#include "engine/system/Log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::sdl {

// Draws scenes into an SDL surface in memory and hands the result back as a PNG, an RGBA image or
// single pixels. The constructor builds the surface, the software renderer on it and the
// SdlRenderer on that, stopping at the first failure, and drawScene does nothing while m_renderer
// is null. Each drawn frame stores its viewport, which pixelAtDesign later uses, so a design point
// can be looked up only after a frame was drawn.
OffscreenRenderer::OffscreenRenderer(int width, int height)
{
    m_surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!m_surface) {
        engine::log("offscreen surface %dx%d cannot be made: %s", width, height, SDL_GetError());
        return;
    }
    m_sdl = SDL_CreateSoftwareRenderer(m_surface);
    if (!m_sdl) {
        engine::log("software renderer cannot be made: %s", SDL_GetError());
        return;
    }
    m_renderer = std::make_unique<SdlRenderer>(m_sdl);
    // Labels made from now on are measured with the font they are drawn with.
    TextEngine::getInstance();
}

OffscreenRenderer::~OffscreenRenderer()
{
    // The director is released only if it still points at this renderer; one installed by other
    // code stays. This must come before the reset below, or the director would keep a dangling
    // pointer.
    if (Director::isAlive() && Director::getInstance()->getRenderer() == m_renderer.get())
        Director::getInstance()->setRenderer(nullptr);
    // Order matters: the SdlRenderer's destructor destroys textures that belong to m_sdl, and
    // m_sdl draws into m_surface, so the surface goes last.
    m_renderer.reset();
    if (m_sdl) SDL_DestroyRenderer(m_sdl);
    if (m_surface) SDL_FreeSurface(m_surface);
}

int OffscreenRenderer::width() const { return m_surface ? m_surface->w : 0; }
int OffscreenRenderer::height() const { return m_surface ? m_surface->h : 0; }

void OffscreenRenderer::drawScene(Scene* scene)
{
    if (!m_renderer) return;
    Director* d = Director::getInstance();
    if (!scene) scene = d->getRunningScene();
    const Size design = d->getWinSize();
    m_viewport = fitShowAll(Size(static_cast<float>(width()), static_cast<float>(height())), design).viewport;
    m_renderer->beginFrame(m_viewport, design);
    if (scene) {
        Ptr<Scene> hold(scene);
        scene->visit(*m_renderer, AffineTransform::identity(), 255);
    }
    // Overlays come after the scene so that they lie on top, and they are drawn even when there is
    // no scene.
    d->visitOverlays(*m_renderer);
    m_renderer->endFrame();
    // WARNING: SDL batches drawing commands; the surface holds the frame only after a flush.
    SDL_RenderFlush(m_sdl);
}

bool OffscreenRenderer::savePng(const std::string& path) const
{
    if (!m_surface) return false;
    SDL_RenderFlush(m_sdl);
    if (IMG_SavePNG(m_surface, path.c_str()) != 0) {
        engine::log("cannot write %s: %s", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

bool OffscreenRenderer::screenshot(const std::string& path)
{
    drawScene();
    return savePng(path);
}

Color4B OffscreenRenderer::pixel(int x, int y) const
{
    if (!m_surface || x < 0 || y < 0 || x >= m_surface->w || y >= m_surface->h) return Color4B(0, 0, 0, 0);
    SDL_RenderFlush(m_sdl);
    // Rows are found by pitch, since SDL may pad a row beyond width * 4 bytes.
    const auto* row = static_cast<const uint8_t*>(m_surface->pixels) + y * m_surface->pitch;
    uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    uint8_t r, g, b, a;
    SDL_GetRGBA(v, m_surface->format, &r, &g, &b, &a);
    return Color4B(r, g, b, a);
}

bool OffscreenRenderer::readPixels(Image& out) const
{
    if (!m_surface) return false;
    SDL_RenderFlush(m_sdl);
    out.width = m_surface->w;
    out.height = m_surface->h;
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    // RGBA32 means the bytes R, G, B, A in memory on either endianness. The output rows are packed
    // without padding, so 640x960 gives 2457600 bytes.
    return SDL_ConvertPixels(out.width, out.height, m_surface->format->format, m_surface->pixels, m_surface->pitch,
                             SDL_PIXELFORMAT_RGBA32, out.rgba.data(), out.width * 4) == 0;
}

Color4B OffscreenRenderer::pixelAtDesign(const Vec2& p) const
{
    const Size design = Director::getInstance()->getWinSize();
    const float s = design.width > 0.f ? m_viewport.size.width / design.width : 1.f;
    // The y axis is flipped here. With a 320x480 design in a 640x960 viewport at (0, 0), s is 2
    // and the point (10, 470) lands on pixel (20, 20).
    const float x = m_viewport.origin.x + p.x * s, y = m_viewport.origin.y + (design.height - p.y) * s;
    return pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

bool screenshot(const std::string& path, int width, int height)
{
    static std::unique_ptr<OffscreenRenderer> shared;
    if (!shared || shared->width() != width || shared->height() != height)
        shared = std::make_unique<OffscreenRenderer>(width, height);
    return shared->isValid() && shared->screenshot(path);
}

} // namespace engine::sdl
