// GameScene: set-up of the round's scene and the single fade back to the title.
#include "play/GameScene.h"

#include "engine/core/Director.h"
#include "engine/scene/Transition.h"
#include "engine/system/Log.h"
#include "platform/ApplicationConfig.h"
#include "platform/SceneTable.h"
#include "play/PlayLayer.h"

// Builds a scene around one layer that hosts a round, and polls that round until it is over.
// scene() makes the layer, initWithMode() hangs the PlayLayer under it with tag 0, and update()
// finds the round by that tag, asks IsFinishGame() and fades to the title. The static pointer
// admits one set-up layer at a time: initWithMode() claims it and the destructor gives it back.
GameScene* GameScene::m_g_GameSceneInstance = nullptr;

engine::Ptr<engine::Scene> GameScene::scene(GameSceneMode mode, void* arg)
{
    engine::Ptr<engine::Scene> scene = engine::Scene::create();
    engine::Ptr<GameScene> layer = GameScene::create();
    if (scene && layer) {
        // A refused mode or arg leaves the layer empty; the scene is returned all the same.
        (void)layer->initWithMode(mode, arg);
        scene->addChild(layer);
    }
    return scene;
}

engine::Ptr<GameScene> GameScene::create()
{
    engine::Ptr<GameScene> layer(new GameScene());
    if (!layer->init()) return nullptr;
    return layer;
}

GameScene::GameScene() = default;

GameScene::~GameScene()
{
    // A layer that initWithMode() refused never claimed the pointer, so it must not clear the one
    // a live layer holds.
    if (m_g_GameSceneInstance == this) m_g_GameSceneInstance = nullptr;
}

bool GameScene::initWithMode(GameSceneMode mode, void* arg)
{
    if (arg == nullptr) return false;
    if (m_g_GameSceneInstance != nullptr) return false;
    if (!engine::Layer::init()) return false;
    if (mode != 0) return false;

    engine::Ptr<PlayLayer> play = PlayLayer::create();
    if (!play) return false;
    play->setMode(0);

    ApplicationConfig* config = ApplicationConfig::getInstance();
    m_dpiScale = config->GetDpiScale();
    m_dpiScaleX = config->GetDpiScaleX();
    m_dpiScaleY = config->GetDpiScaleY();

    schedule(&GameScene::update, 0.016f);
    setTouchEnabled(true);
    // Claimed only after every check has passed, so a refused layer does not block the next one.
    m_g_GameSceneInstance = this;
    m_leaving = false;
    addChild(play, 0, 0);
    return true;
}

void GameScene::update(float dt)
{
    (void)dt;
    PlayLayer* play = getPlayLayer();
    if (play == nullptr || m_leaving || !play->IsFinishGame()) return;
    // Latched before the scene change, so later ticks return early and the fade is requested once.
    m_leaving = true;
    engine::Ptr<engine::Scene> title = SceneTable::getInstance()->Create(SceneId::Title);
    if (!title) return;
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(0.6f, title, engine::Color3B::black()));
}

PlayLayer* GameScene::getPlayLayer()
{
    return dynamic_cast<PlayLayer*>(getChildByTag(0));
}
