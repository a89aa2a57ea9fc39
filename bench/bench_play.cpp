// One whole round of eight mosquitoes, each slapped 0.2 s into its suck, headless on the built
// asset pack, launch excluded (budget: under 100 ms of CPU).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchAssets.h"

#include "platform/ApplicationConfig.h"
#include "play/GameScene.h"
#include "play/PlayLayer.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "support/Harness.h"

namespace {

void BM_PlayWholeRound(benchmark::State& state)
{
    const std::string assets = bench::AssetRoot();
    if (!bench::HasPack(assets, "Image/game/game1@2x.plist")) {
        state.SkipWithError("no asset pack (set PELLORA_ASSETS)");
        return;
    }
    static FileInterfacePortable* store = new FileInterfacePortable();
    if (!FileDispatcher::getInstance()->GetInterface()) FileDispatcher::getInstance()->SetInterface(store);
    ApplicationConfig::getInstance()->SetDpiScale(1.f, 1.f, 1.f);
    int arg = 1;
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        harness::Options options;
        options.assetRoot = assets;
        auto h = std::make_unique<harness::Harness>(options);
        h->launch(GameScene::scene(0, &arg));
        PlayLayer* play = GameScene::m_g_GameSceneInstance->getPlayLayer();
        state.ResumeTiming();

        while (play->getRoundState() != PlayLayer::RoundState::ResultWait) {
            if (play->IsSucking() && play->getPhaseTimer() >= 0.2f)
                h->tapNode(play->getChildByTag(PlayLayer::kTagHitButton));
            h->step(1);
            ++frames;
        }

        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
    }
    state.counters["frames/round"] = benchmark::Counter(double(frames) / double(state.iterations()));
}
BENCHMARK(BM_PlayWholeRound)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
