// One whole round of eight mosquitoes, each slapped 0.2 s into its suck, headless on the built
// asset pack, launch excluded (budget: under 100 ms of CPU); the replay of one round from its
// log, as a server verifies a score (budget: under 2 ms of CPU a round).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchAssets.h"

#include "platform/ApplicationConfig.h"
#include "play/GameScene.h"
#include "play/PlayLayer.h"
#include "replay/Replay.h"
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

// Replay of one round: decode, the play layer made and stepped through the log's frames, the
// claims compared. The logs are those the replay tests hold (tests/play/logs/).
void BM_ReplayOneRound(benchmark::State& state, const char* file)
{
    std::ifstream in(std::string(PELLORA_PLAY_LOGS) + "/" + file, std::ios::binary);
    const std::vector<std::uint8_t> log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    roundlog::RoundLog decoded;
    if (!roundlog::Decode(log, decoded).empty()) {
        state.SkipWithError("the log does not decode");
        return;
    }
    for (auto _ : state) {
        const roundlog::ReplayResult r = roundlog::VerifyRoundLog(log);
        if (!r.ok) {
            state.SkipWithError(r.reason.c_str());
            return;
        }
        benchmark::DoNotOptimize(r.total);
    }
    state.counters["frames/round"] = double(decoded.frameCount());
    state.counters["log bytes"] = double(log.size());
}
BENCHMARK_CAPTURE(BM_ReplayOneRound, great_hits, "debug-seed21-reaction-0.3.log")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplayOneRound, hits_and_sucked, "debug-seed22-reaction-0.5.log")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplayOneRound, never_slapped, "debug-seed24-reaction-none.log")->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
