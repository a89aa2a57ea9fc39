// RankingScene: the ranking screen (being built).
#include "ranking/RankingScene.h"

engine::Ptr<WorldRankLayer> WorldRankLayer::create()
{
    engine::Ptr<WorldRankLayer> layer(new WorldRankLayer());
    if (!layer->init()) return nullptr;
    return layer;
}
bool WorldRankLayer::init() { return engine::Layer::init(); }
void WorldRankLayer::Load(RankingData::RankingKind) {}
void WorldRankLayer::updateGame(float) {}
void WorldRankLayer::replaceScene() { m_leaving = true; }
void WorldRankLayer::ccTouchesBegan(const engine::TouchSet&, engine::Event*) {}
float WorldRankLayer::RowFontSize(long) { return 26.f; }

engine::Ptr<WorldMyRankLayer> WorldMyRankLayer::create()
{
    engine::Ptr<WorldMyRankLayer> layer(new WorldMyRankLayer());
    if (!layer->init()) return nullptr;
    return layer;
}
bool WorldMyRankLayer::init() { return engine::Layer::init(); }
void WorldMyRankLayer::Load(RankingData::RankingKind) {}
void WorldMyRankLayer::updateGame(float) {}
void WorldMyRankLayer::replaceScene() { m_leaving = true; }
void WorldMyRankLayer::ccTouchesBegan(const engine::TouchSet&, engine::Event*) {}

engine::Ptr<engine::Scene> RankingScene::scene()
{
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<RankingScene> layer = create();
    if (s && layer) s->addChild(layer);
    return s;
}
engine::Ptr<RankingScene> RankingScene::create()
{
    engine::Ptr<RankingScene> layer(new RankingScene());
    if (!layer->init()) return nullptr;
    return layer;
}
RankingScene::~RankingScene() = default;
bool RankingScene::init() { return engine::Layer::init(); }
void RankingScene::UpdateRanking(RankingSceneKind, RankingData::RankingKind) {}
void RankingScene::updateGame(float) {}
void RankingScene::replaceScene() {}
void RankingScene::ccTouchesBegan(const engine::TouchSet&, engine::Event*) {}
float RankingScene::HeaderRankFontSize(long) { return 30.f; }
