// One frame of the menu screens on the null backend: the live title (three animated mosquitoes),
// the title with its sound panel sliding, and the how-to (budget: median under 20 us a frame).
#include "menu/HowtoScene.h"
#include "menu/TitleScene.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "support/Harness.h"

#include <benchmark/benchmark.h>

namespace {

void Prepare()
{
    if (!FileDispatcher::getInstance()->GetInterface())
        FileDispatcher::getInstance()->SetInterface(new FileInterfacePortable());
}

void BM_TitleFrame(benchmark::State& state)
{
    Prepare();
    harness::Harness h;
    h.launch(TitleScene::scene());
    h.step(10);
    for (auto _ : state) h.step(1);
}
BENCHMARK(BM_TitleFrame);

void BM_TitleFrameWithSoundPanel(benchmark::State& state)
{
    Prepare();
    harness::Harness h;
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
    Prepare();
    harness::Harness h;
    h.launch(HowtoScene::scene());
    h.step(10);
    for (auto _ : state) h.step(1);
}
BENCHMARK(BM_HowtoFrame);

} // namespace

BENCHMARK_MAIN();
