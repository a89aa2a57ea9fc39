// LogoScene: the boot scene; the splash, the saved effects volume, the login and the first route.
#pragma once

#include "engine/core/Touch.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

class LogoScene : public engine::Layer {
public:
    [[nodiscard]] static engine::Ptr<engine::Scene> scene();
    [[nodiscard]] static engine::Ptr<LogoScene> create();

    ~LogoScene() override;
    const char* className() const override { return "LogoScene"; }

    [[nodiscard]] bool init() override;
    void updateGame(float dt);
    void ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event) override;
    // Logs in and routes; runs once.
    void replaceScene();

    // How long the splash stays when nobody touches it.
    static constexpr float kSplashSeconds = 2.5f;

    float getElapsed() const { return m_elapsed; }
    bool isSceneChanging() const { return m_sceneChange; }

private:
    LogoScene() = default;
    // After a successful login: the pending best score, the neighbourhood, the next scene.
    engine::Ptr<engine::Scene> catchUp();

    bool m_sceneChange = false;
    float m_elapsed = 0.f;
    bool m_startAnnounced = false;
    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
};
