// One frame of the title and of a round in play drawn by the GLES2 renderer (Mesa's llvmpipe in a
// headless OpenGL ES 2 context, glFinish included) beside the same frame drawn by SDL's software
// renderer, on the built asset pack. Counters: draw calls per frame (budget: under 30 on every
// screen) and allocations per frame made by the renderer (budget: none).
// The scene change from the title into a round, paced at 60 frames a second as the window runs
// it: its time is the worst frame of the change (budget: under 50 ms), with the texture cache
// decoding ahead (as the window does) and without.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "engine/gles/headless/GlesOffscreen.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/Transition.h"
#include "engine/resource/Texture2D.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "gles/CountAllocations.h"
#include "gles/GlesTestUtil.h"
#include "menu/TitleScene.h"
#include "platform/ApplicationConfig.h"
#include "play/GameScene.h"
#include "play/PlayLayer.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "support/Harness.h"


namespace {

std::string AssetRoot()
{
    if (const char* env = std::getenv("PELLORA_ASSETS")) return env;
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string();
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../bin/assets";
}

enum class Screen { Title, Round };
enum class Backend { Gles, Software };

// The screen on the harness, settled: the title a second after it opened, a round with its
// first mosquito half a second into its suck.
std::unique_ptr<harness::Harness> Open(Screen screen, const std::string& assets)
{
    static FileInterfacePortable* store = new FileInterfacePortable();
    if (!FileDispatcher::getInstance()->GetInterface()) FileDispatcher::getInstance()->SetInterface(store);
    ApplicationConfig::getInstance()->SetDpiScale(1.f, 1.f, 1.f);
    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA8888);
    harness::Options options;
    options.assetRoot = assets;
    auto h = std::make_unique<harness::Harness>(options);
    if (screen == Screen::Title) {
        h->launch(TitleScene::scene());
        h->stepSeconds(1.f);
    } else {
        static int arg = 1;
        h->launch(GameScene::scene(0, &arg));
        PlayLayer* play = GameScene::m_g_GameSceneInstance->getPlayLayer();
        h->stepUntil([&] { return play->IsSucking() && play->getPhaseTimer() >= 0.5f; }, 20000);
    }
    return h;
}

// Draws the same frame of the settled screen again and again (the scene graph's walk included).
void BM_Frame(benchmark::State& state, Screen screen, Backend backend)
{
    const std::string assets = AssetRoot();
    if (!std::ifstream(assets + "/Image/game/game1@2x.plist")) {
        state.SkipWithError("no asset pack (set PELLORA_ASSETS)");
        return;
    }
    std::unique_ptr<harness::Harness> h = Open(screen, assets);
    engine::Director* d = engine::Director::getInstance();
    if (backend == Backend::Gles) {
        engine::gles::GlesOffscreen out(640, 960);
        if (!out.isValid()) {
            state.SkipWithError("no OpenGL ES 2 context");
            return;
        }
        engine::gles::GlesRenderer& r = out.renderer();
        const engine::Rect viewport(0, 0, 640, 960);
        auto frame = [&] {
            r.beginFrame(viewport, d->getWinSize());
            d->getRunningScene()->visit(r, engine::AffineTransform::identity(), 255);
            r.endFrame();
            glFinish();
        };
        frame();  // uploads
        for (auto _ : state) frame();
        // The renderer alone (the frame recorded, then replayed): what it allocates per frame.
        glestest::RecordingRenderer rec;
        rec.beginFrame(viewport, d->getWinSize());
        d->getRunningScene()->visit(rec, engine::AffineTransform::identity(), 255);
        rec.replay(r);
        const long before = g_allocations;
        for (int i = 0; i < 10; ++i) rec.replay(r);
        const double allocs = double(g_allocations - before) / 10.0;
        state.counters["draw_calls"] = r.drawCallsLastFrame();
        state.counters["quads"] = r.quadsLastFrame();
        state.counters["renderer_allocs/frame"] = allocs;
    } else {
        engine::sdl::OffscreenRenderer out(640, 960);
        out.drawScene();  // decodes
        for (auto _ : state) out.drawScene();
        state.counters["quads"] = out.renderer().quadsDrawn();
    }
    h.reset();
}

// The title hands over to a round as it does when the player slaps its mosquito: in one frame the
// game scene is made (its six sheets loaded into the texture cache) and the tiles transition
// into it is started; the next frame draws the game scene under the title's tiles. The frames
// run 1/60 s apart until the transition is over; the iteration's time is its worst frame.
void BM_SceneChange(benchmark::State& state, Backend backend, bool decodeAhead)
{
    const std::string assets = AssetRoot();
    if (!std::ifstream(assets + "/Image/game/game1@2x.plist")) {
        state.SkipWithError("no asset pack (set PELLORA_ASSETS)");
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(16667);
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    double worstOfAll = 0.0;
    for (auto _ : state) {
        cache->setDecodeAhead(decodeAhead);
        std::unique_ptr<harness::Harness> h = Open(Screen::Title, assets);
        engine::Director* d = engine::Director::getInstance();
        std::unique_ptr<engine::gles::GlesOffscreen> gles;
        std::unique_ptr<engine::sdl::OffscreenRenderer> soft;
        std::function<void()> finish;
        if (backend == Backend::Gles) {
            gles = std::make_unique<engine::gles::GlesOffscreen>(640, 960);
            if (!gles->isValid()) {
                state.SkipWithError("no OpenGL ES 2 context");
                return;
            }
            d->setRenderer(&gles->renderer());
            finish = [] { glFinish(); };
        } else {
            soft = std::make_unique<engine::sdl::OffscreenRenderer>(640, 960);
            d->setRenderer(&soft->renderer());
            SDL_Renderer* r = soft->renderer().sdlRenderer();
            finish = [r] { SDL_RenderFlush(r); };
        }
        // The title as it idles: its own pictures uploaded.
        for (int i = 0; i < 5; ++i) {
            d->mainLoop(harness::kFrameTime);
            finish();
        }
        double worst = 0.0;
        Clock::time_point next = Clock::now();
        static int arg = 1;
        for (int frame = 0; frame == 0 || d->isInTransition() || frame < 3; ++frame) {
            std::this_thread::sleep_until(next);
            next += period;
            const Clock::time_point start = Clock::now();
            d->mainLoop(harness::kFrameTime);
            // Where the title's update makes the scene: the director changes to it in the next frame.
            if (frame == 0)
                d->replaceScene(engine::TransitionFadeTR::create(0.5f, GameScene::scene(0, &arg)));
            finish();
            worst = std::max(worst, std::chrono::duration<double>(Clock::now() - start).count());
        }
        state.SetIterationTime(worst);
        worstOfAll = std::max(worstOfAll, worst);
        // As the window closes: the scene graph and the caches go while the renderer lives.
        h.reset();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        cache->removeAllTextures();
        cache->setDecodeAhead(false);
        gles.reset();
        soft.reset();
    }
    state.counters["worst_frame_ms"] = worstOfAll * 1000.0;
}

BENCHMARK_CAPTURE(BM_SceneChange, title_to_round_gles2_llvmpipe_decode_ahead, Backend::Gles, true)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneChange, title_to_round_gles2_llvmpipe_decode_on_draw, Backend::Gles, false)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneChange, title_to_round_sdl_software_decode_ahead, Backend::Software, true)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneChange, title_to_round_sdl_software_decode_on_draw, Backend::Software, false)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_Frame, title_gles2_llvmpipe, Screen::Title, Backend::Gles)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, title_sdl_software, Screen::Title, Backend::Software)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, round_gles2_llvmpipe, Screen::Round, Backend::Gles)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, round_sdl_software, Screen::Round, Backend::Software)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
