// Ranking, registration and rank-change scenes drawn offscreen with the SDL renderer: what the player sees.
#include "ranking/SceneTestSupport.h"

#include <cstdlib>

#include "engine/scene/EditBox.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "ranking/InformationScene.h"
#include "ranking/RankingScene.h"
#include "ranking/RegisterScene.h"

namespace {

using scenetest::FillTable;
using scenetest::SceneTest;

class SceneShotTest : public SceneTest {
protected:
    // Draws the running scene; the PNG goes to $PELLORA_SHOTS_DIR when set (to look at), else
    // into the test's data directory.
    void Shot(const std::string& name)
    {
        const char* dir = std::getenv("PELLORA_SHOTS_DIR");
        const std::string path = (dir ? std::string(dir) + "/" : h->dataDir()) + name + ".png";
        ASSERT_TRUE(out.isValid());
        ASSERT_TRUE(out.screenshot(path));
    }
    engine::sdl::OffscreenRenderer out{640, 960};
};

TEST_F(SceneShotTest, RankingViews)
{
    DB_Player::getInstance()->SetPlayerName("たろう");
    FillTable(DB_MyRanking::getInstance(), 12, 118, 5);
    FillTable(DB_Ranking::getInstance(), 100, 1, -1);
    StoreSave(0, -1, static_cast<long>(std::time(nullptr)));
    BasePlayLayer::_tBasePlayLayerScore book = LoadBook();
    for (int p = 0; p < 10; ++p) book.game[p].score = 7800 - 650 * p;
    BasePlayLayer::SaveScoreData(0, book);
    h->launch(RankingScene::scene());
    h->step(1);
    Shot("ranking-world");
    // Row 5 of 12 is the player's: it lies at 62 + (260 - 33 * 12) + 33 * 7 - 17 = 140 on screen,
    // highlighted, unlike row 4 above it (probed between the name and the score, clear of text).
    const engine::Color4B me = out.pixelAtDesign(engine::Vec2(190, 140));
    const engine::Color4B other = out.pixelAtDesign(engine::Vec2(190, 173));
    EXPECT_TRUE(me.r > 200 && me.g > 180 && me.b < 170) << int(me.r) << "," << int(me.g) << "," << int(me.b);
    EXPECT_GT(other.b, 200);
    auto* ranking = h->layer<RankingScene>();
    ASSERT_TRUE(h->tapNode(ranking->getChildByTag(RankingScene::kTagOffButtonFirst)));
    Shot("ranking-own");
    ASSERT_TRUE(h->tapNode(ranking->getChildByTag(RankingScene::kTagOffButtonFirst + 2)));
    Shot("ranking-top");
}

TEST_F(SceneShotTest, RankingWithoutConnection)
{
    h->launch(RankingScene::scene());
    h->step(1);
    Shot("ranking-offline");
}

TEST_F(SceneShotTest, Registration)
{
    h->launch(RegisterScene::scene());
    h->step(2);
    Shot("register-empty");
    auto* field = dynamic_cast<engine::EditBox*>(h->find(RegisterScene::kTagNameField));
    ASSERT_NE(field, nullptr);
    field->setText("ぺろら");
    Shot("register-typed");
}

TEST_F(SceneShotTest, RankChange)
{
    StoreSave(0, 120, 1000);
    FillTable(DB_MyRanking::getInstance(), 5, 83, 2);
    h->launch(InformationScene::scene());
    h->step(1);
    Shot("change-better");
    // The arrow points up in green for a better rank, down in red for a worse one.
    engine::Color4B arrow = out.pixelAtDesign(engine::Vec2(155, 243));
    EXPECT_GT(arrow.g, arrow.r + 50);

    StoreSave(0, 85, 1000);
    FillTable(DB_MyRanking::getInstance(), 5, 118, 2);
    h->launch(InformationScene::scene());
    h->step(1);
    Shot("change-worse");
    arrow = out.pixelAtDesign(engine::Vec2(155, 243));
    EXPECT_GT(arrow.r, arrow.g + 50);
}

} // namespace
