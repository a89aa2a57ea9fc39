// ArchiveScene: the trophy gallery (being built).
#include "trophy/ArchiveScene.h"

engine::Ptr<engine::Scene> ArchiveScene::scene()
{
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<ArchiveScene> layer = create();
    if (s && layer) s->addChild(layer);
    return s;
}
engine::Ptr<ArchiveScene> ArchiveScene::create()
{
    engine::Ptr<ArchiveScene> layer(new ArchiveScene());
    if (!layer->init()) return nullptr;
    return layer;
}
ArchiveScene::ArchiveScene() = default;
ArchiveScene::~ArchiveScene() = default;
bool ArchiveScene::init() { return engine::Layer::init(); }
void ArchiveScene::update(float) {}
void ArchiveScene::updatePageInfo() {}
void ArchiveScene::updateInfo() {}
void ArchiveScene::selectItem(int) {}
void ArchiveScene::replaceTitleScene() {}
void ArchiveScene::ccTouchesBegan(const engine::TouchSet&, engine::Event*) {}
void ArchiveScene::ccTouchesEnded(const engine::TouchSet&, engine::Event*) {}
engine::Vec2 ArchiveScene::PicturePosition(int) { return engine::Vec2(); }
engine::Vec2 ArchiveScene::MarkPosition(int) { return engine::Vec2(); }
