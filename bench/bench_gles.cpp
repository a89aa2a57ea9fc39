// One frame of the title and of a round in play drawn by the GLES2 renderer (Mesa's llvmpipe in a
// headless OpenGL ES 2 context, glFinish included) beside the same frame drawn by SDL's software
// renderer, on the built asset pack. Counters: draw calls per frame (budget: under 30 on every
// screen) and allocations per frame made by the renderer (budget: none).
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "engine/gles/headless/GlesOffscreen.h"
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

BENCHMARK_CAPTURE(BM_Frame, title_gles2_llvmpipe, Screen::Title, Backend::Gles)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, title_sdl_software, Screen::Title, Backend::Software)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, round_gles2_llvmpipe, Screen::Round, Backend::Gles)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, round_sdl_software, Screen::Round, Backend::Software)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
