// The app's scene table: each id's entry is that screen's own scene().
#include "app/Scenes.h"

#include "app/LogoScene.h"
#include "menu/HowtoScene.h"
#include "menu/TitleScene.h"
#include "platform/SceneTable.h"
#include "play/GameScene.h"
#include "ranking/InformationScene.h"
#include "ranking/RankingScene.h"
#include "ranking/RegisterScene.h"
#include "trophy/ArchiveScene.h"

namespace {
// The game scene refuses a null argument; the round takes nothing from it.
int s_gameArg = 0;
} // namespace

void RegisterScenes()
{
    SceneTable* table = SceneTable::getInstance();
    table->Register(SceneId::Logo, [] { return LogoScene::scene(); });
    table->Register(SceneId::Register, [] { return RegisterScene::scene(); });
    table->Register(SceneId::Howto, [] { return HowtoScene::scene(); });
    table->Register(SceneId::Title, [] { return TitleScene::scene(); });
    table->Register(SceneId::Game, [] { return GameScene::scene(0, &s_gameArg); });
    table->Register(SceneId::Ranking, [] { return RankingScene::scene(); });
    table->Register(SceneId::Archive, [] { return ArchiveScene::scene(); });
    table->Register(SceneId::Information, [] { return InformationScene::scene(); });
}
