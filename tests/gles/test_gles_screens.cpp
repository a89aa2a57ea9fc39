// The game's screens drawn by the GLES2 renderer (read back with glReadPixels) beside the SDL
// renderer's offscreen picture of the very same frame: the boot screen, registration with a typed
// name, the title, a round in play and the result screen, on the built asset pack.
//
// Tolerance: both draw the same quads from the same decoded, dithered pixels with the same blend
// equations, and snap upright quads to whole pixels the same way; what differs is how each
// rasterises a turned or scaled quad (GL samples at pixel centres with bilinear filtering, SDL's
// software renderer steps its own triangles and stretches) and 8-bit rounding in blending. Such
// pixels lie on the edges of the few turned pictures (mosquitoes, the slap, tilted captions) and
// scaled text. A frame agrees when the mean difference per channel is under 1.5 (of 255) and under
// 2% of pixels differ by more than 48 in some channel; a missing sprite, a wrong tint, a swapped
// pixel format or a misplaced clip shifts whole areas and fails both by far.
#include "CountAllocations.h"
#include "GlesTestUtil.h"
#include "app/AppFixture.h"
#include "play/PlayFixture.h"

#include "app/LogoScene.h"
#include "engine/gles/headless/GlesOffscreen.h"
#include "engine/resource/Texture2D.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Sprite.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "menu/HowtoScene.h"
#include "ranking/InformationScene.h"
#include "ranking/RankingScene.h"
#include "ranking/RegisterScene.h"
#include "trophy/ArchiveScene.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <cstdlib>
#include <fstream>


namespace {

using playtest::RoundState;

// Allocations the GLES2 renderer makes drawing the current frame once it has drawn it before:
// the frame is recorded from the scene graph, then replayed into the renderer (so only the
// renderer's own work is counted).
long rendererAllocationsPerFrame(engine::gles::GlesOffscreen& gles)
{
    engine::Director* d = engine::Director::getInstance();
    glestest::RecordingRenderer rec;
    rec.beginFrame(engine::Rect(0, 0, 640, 960), d->getWinSize());
    d->getRunningScene()->visit(rec, engine::AffineTransform::identity(), 255);
    gles.context().makeCurrent();
    rec.replay(gles.renderer());
    rec.replay(gles.renderer());
    const long before = g_allocations;
    rec.replay(gles.renderer());
    return g_allocations - before;
}

constexpr double kMeanTolerance = 1.5;
constexpr double kFarTolerance = 0.02;

// Both renderers, kept for the whole test so each uploads its textures once.
struct TwoRenderers {
    TwoRenderers() : gles(new engine::gles::GlesOffscreen(640, 960)), sdl(new engine::sdl::OffscreenRenderer(640, 960)) {}
    ~TwoRenderers()
    {
        sdl.reset();
        gles.reset();
    }
    bool valid() const { return gles->isValid() && sdl->isValid(); }

    ::testing::AssertionResult agree(const std::string& name)
    {
        sdl->drawScene();
        engine::Image soft;
        sdl->readPixels(soft);
        gles->drawScene();
        glestest::keepPictures(name, gles->pixels(), soft);
        last = glestest::compare(gles->pixels(), soft);
        std::printf("%s: mean difference %.3f, %.3f%% of pixels off by more than 48, %d draw calls\n", name.c_str(),
                    last.meanAbs, last.fractionOver * 100.0, gles->renderer().drawCallsLastFrame());
        if (last.meanAbs < kMeanTolerance && last.fractionOver < kFarTolerance)
            return ::testing::AssertionSuccess() << name << ": " << last;
        return ::testing::AssertionFailure() << name << ": " << last;
    }

    std::unique_ptr<engine::gles::GlesOffscreen> gles;
    std::unique_ptr<engine::sdl::OffscreenRenderer> sdl;
    glestest::PictureDiff last;
};

bool havePack()
{
    const char* pack = std::getenv("PELLORA_ASSETS");
    return pack && std::ifstream(std::string(pack) + "/Image/game/game1@2x.plist");
}

class GlesMenuScreens : public apptest::AppFixture {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (!havePack()) GTEST_SKIP() << "no asset pack";
        AppFixture::SetUp();
        renderers = std::make_unique<TwoRenderers>();
        if (!renderers->gles->isValid()) GTEST_SKIP() << "no OpenGL ES 2 context: " << renderers->gles->error();
        ASSERT_TRUE(renderers->sdl->isValid());
    }
    void TearDown() override
    {
        if (h) h->launch(engine::Scene::create());
        AppFixture::TearDown();
        renderers.reset();
    }
    std::unique_ptr<TwoRenderers> renderers;
};

TEST_F(GlesMenuScreens, BootRegistrationWithATypedNameAndTitleAgreeWithTheSdlRenderer)
{
    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA8888);
    // No account yet: the boot screen goes on to registration.
    h->launch(LogoScene::scene());
    h->stepSeconds(1.f);
    EXPECT_TRUE(renderers->agree("boot"));

    ASSERT_TRUE(StepToScene("RegisterScene", 600)) << h->sceneName();
    h->stepSeconds(0.6f);
    auto* reg = h->layer<RegisterScene>();
    ASSERT_NE(reg, nullptr);
    auto* field = dynamic_cast<engine::EditBox*>(reg->getChildByTag(RegisterScene::kTagNameField));
    ASSERT_NE(field, nullptr);
    h->tap(harness::Harness::worldCenter(field));
    ASSERT_TRUE(field->isAttached());
    field->insertText("たろう Taro");
    h->step(1);
    EXPECT_TRUE(renderers->agree("registration"));

    h->launch(TitleScene::scene());
    h->stepSeconds(1.f);
    EXPECT_TRUE(renderers->agree("title"));
    // The title fits the draw-call budget, and a frame of it allocates nothing.
    EXPECT_LT(renderers->gles->renderer().drawCallsLastFrame(), 30);
    EXPECT_EQ(rendererAllocationsPerFrame(*renderers->gles), 0);
}

// Every other screen, opened the way its menu opens it (the shared sheet already loaded, as the
// title leaves it): within the draw-call budget, and as the SDL renderer draws it.
TEST_F(GlesMenuScreens, EveryOtherScreenStaysWithinTheDrawCallBudgetAndAgrees)
{
    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA8888);
    // The title first: its sound panel up, and it leaves the shared sheet loaded.
    h->launch(TitleScene::scene());
    h->stepSeconds(1.f);
    h->layer<TitleScene>()->startSoundSelect();
    h->stepSeconds(1.f);
    EXPECT_TRUE(renderers->agree("title-sound-panel"));
    EXPECT_LT(renderers->gles->renderer().drawCallsLastFrame(), 30);

    StoreAccount("pw", "たろう", 4321);
    const struct {
        const char* name;
        engine::Ptr<engine::Scene> (*make)();
    } screens[] = {
        {"howto", &HowtoScene::scene},
        {"gallery", &ArchiveScene::scene},
        {"ranking", &RankingScene::scene},
        // With no rank change to announce it goes on to the title, which asks for a review.
        {"information-then-review", &InformationScene::scene},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        h->launch(screen.make());
        h->stepSeconds(1.f);
        EXPECT_TRUE(renderers->agree(screen.name));
        EXPECT_LT(renderers->gles->renderer().drawCallsLastFrame(), 30);
    }
}

// The title as the game shows it after the how-to (its later sheets load as RGBA4444), through a
// lost context: the frame after the restore is the frame before, and the textures are 16-bit again.
TEST_F(GlesMenuScreens, TheTitleComesBackUnchangedAfterALostContext)
{
    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA4444);
    h->launch(TitleScene::scene());
    h->stepSeconds(1.f);
    engine::gles::GlesOffscreen& gles = *renderers->gles;
    gles.drawScene();
    const engine::Image before = gles.pixels();
    ASSERT_TRUE(gles.loseAndRestoreContext());
    gles.drawScene();
    const glestest::PictureDiff d = glestest::compare(gles.pixels(), before, 0);
    EXPECT_EQ(d.maxDiff, 0) << d;

    auto* bg = dynamic_cast<engine::Sprite*>(h->layer<TitleScene>()->getChildByTag(TitleScene::kTagBackground));
    ASSERT_NE(bg, nullptr);
    ASSERT_EQ(bg->getTexture()->getPixelFormat(), engine::PixelFormat::RGBA4444);
    engine::gles::UploadInfo info;
    ASSERT_TRUE(gles.renderer().uploadInfo(bg->getTexture(), info));
    EXPECT_EQ(info.bytesPerPixel, 2);
    EXPECT_EQ(info.glType, 0x8033u);  // GL_UNSIGNED_SHORT_4_4_4_4
    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA8888);
}

class GlesRoundScreens : public playtest::PlayFixture {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (!havePack()) GTEST_SKIP() << "no asset pack";
        m_assetRoot = std::getenv("PELLORA_ASSETS");
        engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA8888);
        renderers = std::make_unique<TwoRenderers>();
        if (!renderers->gles->isValid()) GTEST_SKIP() << "no OpenGL ES 2 context: " << renderers->gles->error();
        ASSERT_TRUE(renderers->sdl->isValid());
    }
    void TearDown() override
    {
        PlayFixture::TearDown();
        renderers.reset();
    }
    std::unique_ptr<TwoRenderers> renderers;
};

TEST_F(GlesRoundScreens, ARoundInPlayTheTrophyPopUpAndTheResultScreenAgreeWithTheSdlRenderer)
{
    Start(12345);
    ASSERT_TRUE(h->stepUntil([&] { return play()->IsSucking(); }, 20000));
    while (play()->getPhaseTimer() < 0.5f) h->step(1);
    EXPECT_TRUE(renderers->agree("round"));
    EXPECT_LT(renderers->gles->renderer().drawCallsLastFrame(), 30);
    EXPECT_EQ(rendererAllocationsPerFrame(*renderers->gles), 0);

    const std::vector<playtest::Slap> plan = {playtest::Slap::At(0.6f), playtest::Slap::At(0.5f), playtest::Slap::Now(),
                                              playtest::Slap::None(),   playtest::Slap::At(0.2f), playtest::Slap::At(0.45f),
                                              playtest::Slap::Now(),    playtest::Slap::None()};
    ASSERT_TRUE(PlayRound(plan));
    ASSERT_TRUE(StepToState(RoundState::TrophyShown));
    h->stepSeconds(0.6f);
    EXPECT_TRUE(renderers->agree("trophy"));

    ASSERT_GE(FinishResult(), 1);
    h->stepSeconds(0.6f);
    ASSERT_EQ(state(), RoundState::ResultIdle);
    EXPECT_TRUE(renderers->agree("result"));
    EXPECT_LT(renderers->gles->renderer().drawCallsLastFrame(), 30);
    EXPECT_EQ(rendererAllocationsPerFrame(*renderers->gles), 0);
}

} // namespace
