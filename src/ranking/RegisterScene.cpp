// RegisterScene: the name-registration screen (being built).
#include "ranking/RegisterScene.h"

engine::Ptr<engine::Scene> RegisterScene::scene()
{
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<RegisterScene> layer = create();
    if (s && layer) s->addChild(layer);
    return s;
}
engine::Ptr<RegisterScene> RegisterScene::create()
{
    engine::Ptr<RegisterScene> layer(new RegisterScene());
    if (!layer->init()) return nullptr;
    return layer;
}
RegisterScene::~RegisterScene() = default;
bool RegisterScene::init() { return engine::Layer::init(); }
void RegisterScene::updateGame(float) {}
void RegisterScene::replaceScene() {}
void RegisterScene::ccTouchesBegan(const engine::TouchSet&, engine::Event*) {}
