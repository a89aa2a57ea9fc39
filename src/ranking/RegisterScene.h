// RegisterScene: the name-registration screen a new player passes through before the how-to.
#pragma once

#include <string>

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

class RegisterScene : public engine::Layer {
public:
    // Node tags (tag = z order).
    enum { kTagBackground = 0, kTagPanel = 1, kTagEntryButton = 3, kTagNameField = 4 };
    // Registration states.
    enum State : int { kStateCreated = 0, kStateWaiting = 1, kStateTaken = 2, kStateRegistering = 3, kStateDone = 4 };

    [[nodiscard]] static engine::Ptr<engine::Scene> scene();
    [[nodiscard]] static engine::Ptr<RegisterScene> create();

    ~RegisterScene() override;
    [[nodiscard]] bool init() override;
    const char* className() const override { return "RegisterScene"; }

    void updateGame(float dt);
    void replaceScene();
    void ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event) override;

    // Touches are ignored this long after the screen appears.
    static constexpr float kTouchGuardSeconds = 0.5f;
    // The entry button answers: the screen is shown, waits for a name, and the guard time passed.
    bool IsEntryButtonLive() const { return m_elapsed >= kTouchGuardSeconds && isVisible() && m_state == kStateWaiting; }
    State getState() const { return m_state; }
    const std::string& getName() const { return m_name; }
    bool isLeaving() const { return m_leaving; }

private:
    bool m_leaving = false;
    float m_elapsed = 0.f;
    State m_state = kStateCreated;
    std::string m_name;
    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
};
