// One frame of the menu screens on the null backend: the live title (three animated mosquitoes),
// the title with its sound panel sliding, and the how-to (budget: median under 20 us a frame),
// on the built asset pack, found as bench_play finds it.
#include "BenchAssets.h"
#include "menu/HowtoScene.h"
#include "menu/TitleScene.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "support/Harness.h"

#include <benchmark/benchmark.h>

namespace {

// The harness options on the pack; false (the benchmark skipped) without one, since empty
// scenes would measure nothing of the menus.
bool Prepare(benchmark::State& state, harness::Options& options)
{
    if (!FileDispatcher::getInstance()->GetInterface())
        FileDispatcher::getInstance()->SetInterface(new FileInterfacePortable());
    options.assetRoot = bench::AssetRoot();
    if (!bench::HasPack(options.assetRoot, "Image/title/title1@2x.plist")) {
        state.SkipWithError("no asset pack (set PELLORA_ASSETS)");
        return false;
    }
    return true;
}

void BM_TitleFrame(benchmark::State& state)
{
    harness::Options options;
    if (!Prepare(state, options)) return;
    harness::Harness h(options);
    h.launch(TitleScene::scene());
    h.step(10);
    for (auto _ : state) h.step(1);
}
BENCHMARK(BM_TitleFrame);

void BM_TitleFrameWithSoundPanel(benchmark::State& state)
{
    harness::Options options;
    if (!Prepare(state, options)) return;
    harness::Harness h(options);
    h.launch(TitleScene::scene());
    h.step(10);
    TitleScene* title = h.layer<TitleScene>();
    for (auto _ : state) {
        state.PauseTiming();
        title->startSoundSelect();
        state.ResumeTiming();
        h.step(1);
        state.PauseTiming();
        title->endSoundSelect();
        state.ResumeTiming();
        h.step(1);
    }
}
BENCHMARK(BM_TitleFrameWithSoundPanel);

void BM_HowtoFrame(benchmark::State& state)
{
    harness::Options options;
    if (!Prepare(state, options)) return;
    harness::Harness h(options);
    h.launch(HowtoScene::scene());
    h.step(10);
    for (auto _ : state) h.step(1);
}
BENCHMARK(BM_HowtoFrame);

} // namespace

BENCHMARK_MAIN();
