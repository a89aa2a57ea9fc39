// InformationScene: the rank-change screen (being built).
#include "ranking/InformationScene.h"

bool InformationScene::IsExistInformation(bool atBoot)
{
    for (RankingData::RankingKind kind = 0; kind < RankingData::kKindCount; ++kind)
        if (isExistInformation(atBoot, kind)) return true;
    return false;
}
bool InformationScene::isExistInformation(bool, RankingData::RankingKind) { return false; }
engine::Ptr<engine::Scene> InformationScene::scene()
{
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<InformationScene> layer = create();
    if (s && layer) s->addChild(layer);
    return s;
}
engine::Ptr<InformationScene> InformationScene::create()
{
    engine::Ptr<InformationScene> layer(new InformationScene());
    if (!layer->init()) return nullptr;
    return layer;
}
InformationScene::~InformationScene() = default;
bool InformationScene::init() { return engine::Layer::init(); }
void InformationScene::updateGame(float) {}
void InformationScene::updateInformation() {}
void InformationScene::replaceScene() {}
void InformationScene::ccTouchesBegan(const engine::TouchSet&, engine::Event*) {}
float InformationScene::RankFontSize(long) { return 68.f; }
