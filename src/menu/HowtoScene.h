// HowtoScene: the two instruction pages; a tap turns the page, the next one returns to the title.
#pragma once

#include "engine/core/Touch.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

class HowtoScene : public engine::Layer {
public:
    // Page states; the values are the state numbers the screen is written in.
    enum PageState : int {
        kPageEnter = 0,
        kPageFirst = 1,
        kPageTurning = 2,     // the page turns on the next frame
        kPageSecond = 3,
        kPageHold = 4,        // no touch leads here; passes on to kPageHeld
        kPageHeld = 5,
        kPageLeaving = 6,
    };
    enum { kTagFirstPage = 0, kTagSecondPage = 1 };

    [[nodiscard]] static engine::Ptr<engine::Scene> scene();
    [[nodiscard]] static engine::Ptr<HowtoScene> create();

    ~HowtoScene() override;
    const char* className() const override { return "HowtoScene"; }

    [[nodiscard]] bool init() override;
    void updateGame(float dt);
    // Back to the title, once.
    void replaceScene();
    void ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event) override;

    PageState getPageState() const { return m_pageState; }

private:
    HowtoScene() = default;

    int m_leaving = 0;
    float m_timer = 0.f;
    PageState m_pageState = kPageEnter;
    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
};
