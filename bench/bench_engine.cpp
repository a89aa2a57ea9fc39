// One frame of a busy scene on the null backend: 150 sprites, each running a sequence of moves,
// fades and a callback, plus a layer update every 0.016 s (budget: median under 20 us a frame).
#include "engine/Engine.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

// Counts heap allocations, to show the frame path stays allocation-light.
static std::atomic<long> g_allocations{0};
void* operator new(std::size_t n)
{
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete" // free() is the pair of the malloc() above
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace engine;

namespace {

class BusyLayer : public Layer {
public:
    const char* className() const override { return "BusyLayer"; }
    void updateGame(float dt) { m_time += dt; }
    long callbacks = 0;

private:
    float m_time = 0.f;
};

void BM_EngineFrame150Sprites(benchmark::State& state)
{
    Director* d = Director::getInstance();
    d->reset();
    d->setFrameSize(640, 960);
    d->setContentScaleFactor(2.f);
    d->setDesignResolutionSize(320, 480, ResolutionPolicy::SHOW_ALL);
    NullRenderer renderer;
    d->setRenderer(&renderer);

    Ptr<Texture2D> tex(new Texture2D("bench.png", 512, 512, PixelFormat::RGBA8888));
    Ptr<Scene> scene = Scene::create();
    Ptr<BusyLayer> layer(new BusyLayer);
    layer->init();
    scene->addChild(layer, 0, 0);
    for (int i = 0; i < 150; ++i) {
        Ptr<Sprite> s = Sprite::createWithTexture(tex, Rect(float(i % 8) * 64.f, float(i / 8 % 8) * 64.f, 64, 64));
        s->setPosition(float(20 + (i * 37) % 280), float(20 + (i * 53) % 440));
        BusyLayer* l = layer.get();
        // Staggered lengths so that steps, ends and restarts fall on different frames.
        const float k = 0.1f + 0.01f * float(i % 13);
        s->runAction(RepeatForever::create(Sequence::create(
            MoveBy::create(k, Vec2(12, 0)), FadeOut::create(k), MoveBy::create(k * 2, Vec2(-12, 6)),
            FadeIn::create(k), CallFunc::create([l] { ++l->callbacks; }), MoveBy::create(k, Vec2(0, -6)))));
        layer->addChild(s, i % 5, 100 + i);
    }
    layer->schedule(&BusyLayer::updateGame, 0.016f);
    d->runWithScene(scene);
    for (int i = 0; i < 60; ++i) d->mainLoop(1.f / 60.f); // warm up past the first restarts

    const long allocationsBefore = g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        d->mainLoop(1.f / 60.f);
        benchmark::DoNotOptimize(renderer.quads);
        ++frames;
    }
    state.counters["allocs/frame"] = double(g_allocations.load() - allocationsBefore) / double(frames ? frames : 1);
    state.counters["quads"] = renderer.quads;
    state.counters["callbacks"] = double(layer->callbacks);
    d->reset();
}
BENCHMARK(BM_EngineFrame150Sprites)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    std::printf("bench_engine: one frame, 150 sprites with sequences, null backend; budget: median under 20 us\n");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
