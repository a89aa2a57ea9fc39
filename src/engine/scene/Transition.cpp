// Scene transitions: the fade through a colour and the tiled fade toward the top-right corner.
#include "engine/scene/Transition.h"

#include "engine/core/Director.h"
#include "engine/core/Renderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

bool TransitionScene::initWithDuration(float duration, const Ptr<Scene>& incoming)
{
    if (!incoming || !Scene::init()) return false;
    m_duration = std::max(0.f, duration);
    m_inScene = incoming;
    return true;
}

float TransitionScene::getProgress() const
{
    if (m_duration <= 0.f) return 1.f;
    return std::clamp(m_elapsed / m_duration, 0.f, 1.f);
}

void TransitionScene::setOutScene(const Ptr<Scene>& outgoing) { m_outScene = outgoing; }

void TransitionScene::onEnter()
{
    Scene::onEnter();
    schedule([this](float dt) { step(dt); }, 0.f, "transition");
    if (m_inScene && !m_inScene->isRunning()) m_inScene->onEnter();
}

void TransitionScene::onExit()
{
    Scene::onExit();
    if (m_outScene && m_outScene->isRunning()) m_outScene->onExit();
    if (m_inScene) m_inScene->onEnterTransitionDidFinish();
}

void TransitionScene::cleanup()
{
    Scene::cleanup();
    if (m_outScene) m_outScene->cleanup();
    // The outgoing scene goes now, not whenever the last holder of the transition lets go.
    m_outScene = nullptr;
}

void TransitionScene::step(float dt)
{
    if (m_finished) return;
    m_elapsed += dt;
    if (m_elapsed + 1e-5f >= m_duration) finish();
}

void TransitionScene::finish()
{
    m_finished = true;
    m_elapsed = m_duration;
    unschedule("transition");
    // Applied at the start of the next frame: the incoming scene becomes the running one and
    // this transition is exited and cleaned up, releasing the outgoing scene.
    Director::getInstance()->replaceScene(m_inScene);
}

void TransitionScene::visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity)
{
    if (!m_visible) return;
    drawTransition(renderer, parentWorld, parentOpacity);
}

void TransitionScene::drawTransition(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity)
{
    if (m_inScene) m_inScene->visit(renderer, parentWorld, parentOpacity);
}

// ---- fade through a colour ----

Ptr<TransitionFade> TransitionFade::create(float duration, const Ptr<Scene>& scene) { return create(duration, scene, Color3B::black()); }

Ptr<TransitionFade> TransitionFade::create(float duration, const Ptr<Scene>& scene, const Color3B& color)
{
    Ptr<TransitionFade> t(new TransitionFade);
    return t->initWithDuration(duration, scene, color) ? t : nullptr;
}

bool TransitionFade::initWithDuration(float duration, const Ptr<Scene>& scene, const Color3B& color)
{
    if (!TransitionScene::initWithDuration(duration, scene)) return false;
    m_fadeColor = color;
    return true;
}

uint8_t TransitionFade::overlayAlpha() const
{
    const float p = getProgress();
    const float a = p < 0.5f ? p * 2.f : (1.f - p) * 2.f;
    return static_cast<uint8_t>(std::lround(std::clamp(a, 0.f, 1.f) * 255.f));
}

void TransitionFade::drawTransition(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity)
{
    // First half: the outgoing scene under a thickening colour; second half: the incoming one.
    Scene* shown = getProgress() < 0.5f && m_outScene ? m_outScene.get() : m_inScene.get();
    if (shown) shown->visit(renderer, parentWorld, parentOpacity);
    const uint8_t alpha = overlayAlpha();
    if (alpha > 0) {
        const Size s = Director::getInstance()->getWinSize();
        renderer.drawSolidRect(Rect(0, 0, s.width, s.height), parentWorld, Color4B(m_fadeColor, alpha));
    }
}

// ---- tiled fade toward the top-right ----

Ptr<TransitionFadeTR> TransitionFadeTR::create(float duration, const Ptr<Scene>& scene)
{
    Ptr<TransitionFadeTR> t(new TransitionFadeTR);
    return t->initWithDuration(duration, scene) ? t : nullptr;
}

int TransitionFadeTR::tilesGoneInRow(int row) const
{
    // Tile (c, r) goes once progress * (cols + rows) reaches c + r + 1: a diagonal front moving
    // from the bottom-left corner to the top-right one.
    const int front = static_cast<int>(std::floor(getProgress() * static_cast<float>(kCols + kRows) + 1e-4f));
    return std::clamp(front - row, 0, kCols);
}

void TransitionFadeTR::drawTransition(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity)
{
    if (m_inScene) m_inScene->visit(renderer, parentWorld, parentOpacity);
    if (!m_outScene) return;
    const Size s = Director::getInstance()->getWinSize();
    const float tw = s.width / kCols, th = s.height / kRows;
    // The outgoing scene still covers, in each row, the tiles right of the front; rows with the
    // same count are drawn through one clip rectangle.
    int row = 0;
    while (row < kRows) {
        const int gone = tilesGoneInRow(row);
        int last = row;
        while (last + 1 < kRows && tilesGoneInRow(last + 1) == gone) ++last;
        if (gone < kCols) {
            const Rect clip(gone * tw, row * th, s.width - gone * tw, (last - row + 1) * th);
            renderer.pushClipRect(clip);
            m_outScene->visit(renderer, parentWorld, parentOpacity);
            renderer.popClipRect();
        }
        row = last + 1;
    }
}

} // namespace engine
