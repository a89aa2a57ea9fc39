// Scene transitions: scenes that show the outgoing and the incoming scene for a while.
#pragma once

#include "engine/scene/Scene.h"

namespace engine {

// Owns both scenes for its duration; at its end the incoming scene becomes the running one and
// the outgoing scene is exited, cleaned up and released (so destroyed unless held elsewhere).
// The director delivers no touches while a transition runs.
class TransitionScene : public Scene {
public:
    [[nodiscard]] bool initWithDuration(float duration, const Ptr<Scene>& incoming);
    const char* className() const override { return "TransitionScene"; }
    bool isTransition() const override { return true; }

    Scene* getInScene() const { return m_inScene.get(); }
    Scene* getOutScene() const { return m_outScene.get(); }
    float getDuration() const { return m_duration; }
    // 0 .. 1 of the duration.
    float getProgress() const;

    // Called by the director when the transition becomes the running scene.
    void setOutScene(const Ptr<Scene>& outgoing);

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity) override;

protected:
    virtual void step(float dt);
    void finish();
    virtual void drawTransition(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity);

    Ptr<Scene> m_inScene;
    Ptr<Scene> m_outScene;
    float m_duration = 0.f;
    float m_elapsed = 0.f;
    bool m_finished = false;
};

// Fades the outgoing scene into a colour (first half) and the colour into the incoming scene.
class TransitionFade : public TransitionScene {
public:
    [[nodiscard]] static Ptr<TransitionFade> create(float duration, const Ptr<Scene>& scene);
    [[nodiscard]] static Ptr<TransitionFade> create(float duration, const Ptr<Scene>& scene, const Color3B& color);
    [[nodiscard]] bool initWithDuration(float duration, const Ptr<Scene>& scene, const Color3B& color);
    const char* className() const override { return "TransitionFade"; }
    const Color3B& getColor() const { return m_fadeColor; }
    // The overlay's current alpha (0 .. 255).
    uint8_t overlayAlpha() const;

protected:
    void drawTransition(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity) override;
    Color3B m_fadeColor = Color3B::black();
};

// The outgoing scene disappears tile by tile, from the bottom-left corner toward the top-right.
class TransitionFadeTR : public TransitionScene {
public:
    static constexpr int kCols = 12;
    static constexpr int kRows = 16;
    [[nodiscard]] static Ptr<TransitionFadeTR> create(float duration, const Ptr<Scene>& scene);
    const char* className() const override { return "TransitionFadeTR"; }
    // How many tiles of row `row` (from the bottom) are gone, counted from the left.
    int tilesGoneInRow(int row) const;

protected:
    void drawTransition(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity) override;
};

} // namespace engine
