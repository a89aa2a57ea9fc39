// GameScene: the layer that holds a round's PlayLayer and fades back to the title when it is over.
#pragma once

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

class PlayLayer;

class GameScene : public engine::Layer {
public:
    // The play mode of a round; 0 is the only one.
    typedef int GameSceneMode;

    // The live game scene, or null; at most one exists at a time.
    static GameScene* m_g_GameSceneInstance;

    // A new scene holding one GameScene set up with `initWithMode` (whose result is not checked).
    [[nodiscard]] static engine::Ptr<engine::Scene> scene(GameSceneMode mode, void* arg);
    [[nodiscard]] static engine::Ptr<GameScene> create();

    GameScene();
    ~GameScene() override;
    const char* className() const override { return "GameScene"; }

    // False when arg is null, another game scene is alive, the layer cannot init, or mode is not 0.
    [[nodiscard]] bool initWithMode(GameSceneMode mode, void* arg);
    void update(float dt);
    // The child with tag 0.
    PlayLayer* getPlayLayer();
    bool isLeaving() const { return m_leaving; }

private:
    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
    bool m_leaving = false;
};
