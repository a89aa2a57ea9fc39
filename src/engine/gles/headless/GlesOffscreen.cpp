// GlesOffscreen: the director's scene drawn by GlesRenderer into a surfaceless EGL pbuffer.
#include "engine/gles/headless/GlesOffscreen.h"

#include "engine/core/Director.h"
#include "engine/scene/Scene.h"
#include "engine/system/Log.h"
#include "engine/text/TextEngine.h"

#include <algorithm>
#include <cmath>

namespace engine::gles {

// Renders a scene off screen and hands back its pixels, for lookup by position or saving as PNG.
// The constructor makes the GL context before the renderer, whose shaders and buffers are built in
// whatever context is current. Each drawScene() replaces the pixel copy that pixel(),
// pixelAtDesign() and savePng() read, so those show the last drawn frame and need no GL call.
GlesOffscreen::GlesOffscreen(int width, int height) : m_width(std::max(1, width)), m_height(std::max(1, height))
{
    m_context = std::make_unique<HeadlessContext>(m_width, m_height);
    if (!m_context->isValid()) {
        m_error = m_context->error();
        engine::log("GLES2 offscreen: %s", m_error.c_str());
        return;
    }
    m_renderer = std::make_unique<GlesRenderer>();
    m_renderer->setSurfaceSize(m_width, m_height);
    if (!m_renderer->isValid()) m_error = "shaders do not build";
    TextEngine::getInstance();
}

GlesOffscreen::~GlesOffscreen()
{
    // Clears the director's pointer only when it is this renderer, so one installed by someone
    // else stays.
    if (Director::isAlive() && Director::getInstance()->getRenderer() == m_renderer.get())
        Director::getInstance()->setRenderer(nullptr);
    // The renderer deletes its GL objects as it is destroyed, so its context must be current and
    // must outlive it.
    if (m_context && m_context->isValid()) m_context->makeCurrent();
    m_renderer.reset();
    m_context.reset();
}

void GlesOffscreen::drawScene(Scene* scene)
{
    if (!isValid()) return;
    m_context->makeCurrent();
    Director* d = Director::getInstance();
    if (!scene) scene = d->getRunningScene();
    const Size design = d->getWinSize();
    m_viewport = fitShowAll(Size(static_cast<float>(m_width), static_cast<float>(m_height)), design).viewport;
    m_renderer->beginFrame(m_viewport, design);
    if (scene) {
        // Keeps the scene alive should the visit itself drop the last other reference.
        Ptr<Scene> hold(scene);
        scene->visit(*m_renderer, AffineTransform::identity(), 255);
    }
    d->visitOverlays(*m_renderer);
    m_renderer->endFrame();
    m_renderer->readPixels(m_pixels);
}

Color4B GlesOffscreen::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_pixels.width || y >= m_pixels.height) return Color4B(0, 0, 0, 0);
    // Rows run top to bottom, four bytes a pixel: in a picture 4 wide, (1, 2) starts at byte (2 *
    // 4 + 1) * 4 = 36.
    const uint8_t* p = m_pixels.rgba.data() + (static_cast<size_t>(y) * m_pixels.width + x) * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}

Color4B GlesOffscreen::pixelAtDesign(const Vec2& p) const
{
    const Size design = Director::getInstance()->getWinSize();
    const float s = design.width > 0.f ? m_viewport.size.width / design.width : 1.f;
    // Design y grows upwards, pixel rows downwards. With a 480x320 design and a 960x640 viewport
    // at (20, 0), s is 2 and point (10, 300) lands on pixel (40, 40).
    const float x = m_viewport.origin.x + p.x * s, y = m_viewport.origin.y + (design.height - p.y) * s;
    // Floor takes -0.5 to -1, which pixel() rejects; a bare cast would give 0 and read the edge
    // pixel.
    return pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

bool GlesOffscreen::savePng(const std::string& path) const
{
    std::string error;
    if (!writePngFile(path, m_pixels, &error)) {
        engine::log("cannot write %s: %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool GlesOffscreen::screenshot(const std::string& path)
{
    drawScene();
    // An early return from drawScene() leaves the old pixels, so validity is checked before saving
    // them.
    return isValid() && savePng(path);
}

bool GlesOffscreen::loseAndRestoreContext()
{
    if (!isValid()) return false;
    // The old context goes with every texture, buffer and program in it.
    m_renderer->forgetContext();
    m_context.reset();
    m_context = std::make_unique<HeadlessContext>(m_width, m_height);
    if (!m_context->isValid()) {
        m_error = m_context->error();
        return false;
    }
    // The renderer object itself survives, so pointers to it still hold; the pixel copy stays as
    // it was until the next drawScene().
    return m_renderer->reloadAfterContextLoss();
}

} // namespace engine::gles
