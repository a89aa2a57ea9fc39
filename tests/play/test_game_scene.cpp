// GameScene's set-up checks and its return seam, the play layer's nodes after set-up, and the
// layout configuration every scene reads.
#include "play/PlayFixture.h"

#include "app/Scenes.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/Texture2D.h"
#include "platform/ApplicationConfig.h"

using namespace playtest;

// Checks a game scene from refused set-up through its first frame to its return to the title, then
// the scale arithmetic of ApplicationConfig. The scene tests call Start first and drive frames
// through the harness. They share process-wide state with the code under test, namely the live
// scene pointer, the frame cache and the configuration, so a test that changes such a value by
// hand puts it back.
TEST_F(PlayFixture, InitWithModeRefusals)
{
    Start();  // one game scene is alive from here on
    int arg = 0;
    const struct {
        const char* name;
        bool killLiveScene;
        int mode;
        void* arg;
    } cases[] = {
        {"a second game scene", false, 0, &arg},
        {"null arg", true, 0, nullptr},
        {"mode 1", true, 1, &arg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameScene* live = GameScene::m_g_GameSceneInstance;
        // With the live pointer cleared, only the null arg or the mode is left to cause the
        // refusal; the first case keeps it and passes an otherwise valid mode and arg.
        if (c.killLiveScene) GameScene::m_g_GameSceneInstance = nullptr;
        engine::Ptr<GameScene> layer = GameScene::create();
        ASSERT_TRUE(layer);
        EXPECT_FALSE(layer->initWithMode(c.mode, c.arg));
        EXPECT_EQ(layer->getPlayLayer(), nullptr);
        EXPECT_EQ(layer->getChildrenCount(), 0u);
        // Puts the scene from Start back, so the next case and the teardown find it registered.
        GameScene::m_g_GameSceneInstance = live;
    }
}

TEST_F(PlayFixture, SetUpNodesSheetsAndMusic)
{
    Start();
    h->step(1);  // state 0 starts the round
    ASSERT_EQ(state(), RoundState::Begin);
    for (int i = 0; i < 8; ++i) {
        engine::Node* swelling = node(PlayLayer::kTagSwellingFirst + i);
        ASSERT_NE(swelling, nullptr) << i;
        EXPECT_FALSE(swelling->isVisible());
        EXPECT_EQ(swelling->getOpacity(), 0);
        // The z-order equals the tag, so later swellings draw over earlier ones.
        EXPECT_EQ(swelling->getZOrder(), PlayLayer::kTagSwellingFirst + i);
    }
    std::vector<int> visible;
    for (const auto& child : play()->getChildren())
        if (child->isVisible()) visible.push_back(child->getTag());
    // The comparison is ordered: the arm must come before the hit button among the children, and
    // no other child may be visible.
    EXPECT_EQ(visible, (std::vector<int>{PlayLayer::kTagArm, PlayLayer::kTagHitButton}));
    EXPECT_EQ(node(PlayLayer::kTagArm)->getPosition().y, 140.f);
    EXPECT_EQ(node(PlayLayer::kTagHitButton)->getPosition().y, 38.f);
    EXPECT_EQ(node(PlayLayer::kTagTrophyDimmer)->getScaleX(), 7.f);
    EXPECT_EQ(node(PlayLayer::kTagTrophyDimmer)->getScaleY(), 10.f);

    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    for (const char* sheet : {"Image/common/common1@2x.plist", "Image/game/game1@2x.plist", "Image/game/game2@2x.plist",
                              "Image/game/game3@2x.plist", "Image/result/result1@2x.plist"})
        EXPECT_TRUE(frames->isSpriteFramesWithFileLoaded(sheet)) << sheet;
    EXPECT_EQ(engine::Texture2D::getDefaultAlphaPixelFormat(), engine::PixelFormat::RGBA4444);
    EXPECT_EQ(h->music(), "Sound/bgm.mp3");
    EXPECT_TRUE(h->audio()->isMusicLooping());

    // The scene's end drops its sheets, except the common one.
    h->launch(engine::Scene::create());
    // Checked before the sheets, because they are dropped only when the scene has really ended.
    ASSERT_EQ(GameScene::m_g_GameSceneInstance, nullptr);
    EXPECT_TRUE(frames->isSpriteFramesWithFileLoaded("Image/common/common1@2x.plist"));
    EXPECT_FALSE(frames->isSpriteFramesWithFileLoaded("Image/game/game1@2x.plist"));
}

// With the app's own title back in the scene table, a finished round fades to the real title scene, once.
TEST_F(PlayFixture, WithoutAFactoryTheRoundReturnsToTheTitle)
{
    Start();
    // Has to follow Start, which sets up the tests' own return scene.
    RegisterScenes();
    play()->ReturnTitle();
    h->step(30);
    EXPECT_TRUE(game()->isLeaving());
    // Thirty frames after the request there is still a single transition, so the frames spent
    // leaving start no second one.
    ASSERT_EQ(h->transitions().size(), 1u);
    h->stepSeconds(1.f);
    EXPECT_EQ(h->sceneName(), "TitleScene");
}

TEST(ApplicationConfigTest, MeasuredScaleIsTheSmallerRatio)
{
    // The ratios are taken against 320 x 480: 1536 / 320 = 4.8 and 2048 / 480 = 4.26667, so the
    // height decides; for 480 x 800 the width does, with 1.5 against 1.66667.
    const struct {
        float w, h, scale;
    } cases[] = {{480, 800, 1.5f}, {1536, 2048, 4.26667f}, {640, 960, 2.f}, {320, 480, 1.f}};
    for (const auto& c : cases) EXPECT_NEAR(ApplicationConfig::MeasuredScale(c.w, c.h), c.scale, 1e-4f) << c.w;
    ApplicationConfig* config = ApplicationConfig::getInstance();
    config->SetDpiScaleHard(4.2667f, 4.8f, 4.2667f);
    config->SetDpiScale(1.f, 1.f, 1.f);
    // Init resets the layout scale to 0, which is why a non-zero value is set beforehand.
    config->Init();
    EXPECT_EQ(config->GetDpiScale(), 0.f);
    EXPECT_FLOAT_EQ(config->GetDpiScaleHardX(), 4.8f);  // Init leaves the measured values
    // The configuration is a shared instance, so the 0 left by Init would otherwise reach later
    // readers in this process.
    config->SetDpiScale(1.f, 1.f, 1.f);
}
