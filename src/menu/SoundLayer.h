// SoundLayer: the effect-volume panel (levels 0 to 10) that slides over the title scene.
#pragma once

#include <functional>
#include <utility>

#include "engine/core/Touch.h"
#include "engine/scene/Layer.h"

class SoundLayer : public engine::Layer {
public:
    enum {
        kTagDimmer = 0,
        kTagPanel = 1,
        kTagHeading = 2,
        kTagEffectHeading = 3,
        kTagLevelLabel = 4,
        kTagUp = 9,
        kTagDown = 10,
        kTagBack = 11,
    };

    [[nodiscard]] static engine::Ptr<SoundLayer> create();

    const char* className() const override { return "SoundLayer"; }
    [[nodiscard]] bool init() override;
    void updateGame(float dt);
    // Marks the layer as leaving; changes no scene.
    void replaceScene();
    void ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event) override;

    // The title resets the visible-time counter when it opens the panel.
    void resetTimer() { m_timer = 0.f; }
    // Run when the back button has stored the level (the title, which opened the panel, closes it
    // there); none set: the panel stays where it is.
    void setCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }
    float getTimer() const { return m_timer; }
    int getEffectLevel() const { return m_effectLevel; }
    int getSecondLevel() const { return m_secondLevel; }

private:
    SoundLayer() = default;
    void setLevel(int level);

    int m_leaving = 0;
    float m_timer = 0.f;
    int m_secondLevel = 0;
    int m_effectLevel = 0;
    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
    std::function<void()> m_onClose;
};
