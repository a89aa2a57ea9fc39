// The round's timings, spawning, the mosquito's phases and decision chances, and pausing.
#include "play/PlayFixture.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "engine/core/Director.h"

using namespace playtest;

namespace {

float Draw() { return static_cast<float>(static_cast<double>(lrand48()) / 2147483648.0); }

} // namespace

TEST_F(PlayFixture, FirstMosquitoComesAfterAboutOneSecond)
{
    Start();
    ASSERT_TRUE(StepToState(RoundState::FlyIn, 200));
    const float t = h->framesStepped() * harness::kFrameTime;
    EXPECT_NEAR(t, 1.0f, 0.1f);
    ASSERT_NE(node(PlayLayer::kTagMosquito), nullptr);
    EXPECT_TRUE(h->played("Sound/mos_fly.wav"));
    // Landed and armed 0.3 s later: the button is live and the mosquito on the arm.
    ASSERT_TRUE(StepToState(RoundState::Play, 40));
    EXPECT_NEAR(node(PlayLayer::kTagMosquito)->getPositionY(), 170.f, 1e-3f);
}

TEST_F(PlayFixture, SpawnDrawsStartXThenSideHeightThenLandingX)
{
    // The spawn is the round's first draw: replay the generator to know what it must have drawn.
    int sides = 0, tops = 0;
    for (long seed = 1; seed <= 40; ++seed) {
        Start(seed);
        srand48(seed);
        const float x0 = Draw() * 500.f - 90.f;
        float y0 = 480.f;
        if (PlayLayer::IsSideEntry(x0)) y0 = 480.f - (Draw() * 100.f + 30.f + 50.f + 50.f);
        const float x1 = Draw() * 280.f + 20.f;
        srand48(seed);

        ASSERT_TRUE(StepToState(RoundState::FlyIn, 200));
        engine::Node* m = node(PlayLayer::kTagMosquito);
        ASSERT_NE(m, nullptr);
        // The spawn frame already moved it by one frame of its 0.2 s flight.
        const float k = harness::kFrameTime / 0.2f;
        EXPECT_NEAR(m->getPositionX(), x0 + (x1 - x0) * k, 1e-2f) << "seed " << seed;
        EXPECT_NEAR(m->getPositionY(), y0 + (170.f - y0) * k, 1e-2f) << "seed " << seed;
        EXPECT_EQ(m->getScaleX() < 0, x1 < x0) << "seed " << seed;
        (y0 == 480.f ? tops : sides) += 1;
        if (y0 != 480.f) {
            EXPECT_GE(y0, 250.f);
            EXPECT_LE(y0, 350.f);
        }
        h->stepSeconds(0.25f);
        EXPECT_NEAR(m->getPositionX(), x1, 1e-3f);
        EXPECT_NEAR(m->getPositionY(), 170.f, 1e-3f);
    }
    EXPECT_GT(sides, 0);
    EXPECT_GT(tops, 0);
}

TEST(PlaySpawn, SideEntryBoundary)
{
    const struct {
        float x;
        bool side;
    } cases[] = {{330.f, false}, {-10.f, false}, {330.01f, true}, {-10.01f, true}, {160.f, false}, {410.f, true}};
    for (const auto& c : cases) EXPECT_EQ(PlayLayer::IsSideEntry(c.x), c.side) << c.x;
}

// Watches every decision of many seeded mosquitoes (slapping each at once afterwards so that the
// next comes quickly) and compares what they chose with the stated chances.
TEST_F(PlayFixture, DecisionChancesOverManyDraws)
{
    Start(777);
    std::map<MosquitoPhase, int> first, second;
    int firstCount = 0, secondCount = 0;
    const int kSamples = 1200;
    for (int sample = 0; sample < kSamples; ++sample) {
        ASSERT_TRUE(h->stepUntil([&] { return state() == RoundState::Play && play()->getDecisionCount() >= 1; }, 400));
        const MosquitoPhase p1 = play()->getMosquitoPhase();
        first[p1] += 1;
        ++firstCount;
        if (p1 != MosquitoPhase::BeginSuck) {
            ASSERT_TRUE(h->stepUntil([&] { return state() != RoundState::Play || play()->getDecisionCount() >= 2; }, 400));
            if (state() == RoundState::Play) {
                second[play()->getMosquitoPhase()] += 1;
                ++secondCount;
            }
        }
        play()->RetryGame(0.f);
    }
    auto share = [](std::map<MosquitoPhase, int>& m, MosquitoPhase phase, int n) { return double(m[phase]) / n; };
    // Tolerances are about four standard deviations of the sample share.
    EXPECT_NEAR(share(first, MosquitoPhase::BeginSuck, firstCount), 0.10, 0.035);
    EXPECT_NEAR(share(first, MosquitoPhase::BeginWalk, firstCount), 0.30, 0.055);
    EXPECT_NEAR(share(first, MosquitoPhase::BeginFeint, firstCount), 0.45, 0.06);
    EXPECT_NEAR(share(first, MosquitoPhase::BeginIdle, firstCount), 0.15, 0.045);
    ASSERT_GT(secondCount, 800);
    EXPECT_NEAR(share(second, MosquitoPhase::BeginSuck, secondCount), 0.15, 0.05);
}

// Never slapped, every mosquito goes through its phases until it sucks; feints of the first
// four are never the long loop, later ones sometimes are.
TEST_F(PlayFixture, PhasesOfUnslappedMosquitoes)
{
    int longFeintsEarly = 0, longFeintsLate = 0, walks = 0;
    for (long seed : {3L, 4L, 5L}) {
        Start(seed);
        MosquitoPhase lastPhase = static_cast<MosquitoPhase>(-1);  // none yet
        std::vector<float> suckTimes(8, 0.f);
        for (int guard = 0; guard < 40000 && state() != RoundState::EndOfRound; ++guard) {
            h->step(1);
            if (state() != RoundState::Play) continue;
            const MosquitoPhase phase = play()->getMosquitoPhase();
            const int index = play()->getMosquitoIndex();
            if (phase == MosquitoPhase::Feint && lastPhase != MosquitoPhase::Feint) {
                const float d = play()->getPhaseDuration();
                if (d >= 1.5f) (index < 4 ? longFeintsEarly : longFeintsLate) += 1;
                else EXPECT_TRUE(std::fabs(d - 0.7f) < 1e-6f || std::fabs(d - 0.8f) < 1e-6f) << d;
            }
            if (phase == MosquitoPhase::Walk && lastPhase != MosquitoPhase::Walk) {
                ++walks;
                EXPECT_GE(play()->getPhaseDuration(), 1.0f);
                EXPECT_LE(play()->getPhaseDuration(), 1.8f);
            }
            if (phase == MosquitoPhase::Suck) suckTimes[index] = play()->getPhaseDuration();
            lastPhase = phase;
        }
        ASSERT_EQ(state(), RoundState::EndOfRound);
        const float expected[8] = {0.9f, 0.9f, 0.7f, 0.7f, 0.5f, 0.5f, 0.4f, 0.4f};
        for (int i = 0; i < 8; ++i) {
            EXPECT_FLOAT_EQ(suckTimes[i], expected[i]) << "mosquito " << i;
            EXPECT_TRUE(play()->getResult(i).sucked);
        }
    }
    EXPECT_EQ(longFeintsEarly, 0);
    EXPECT_GT(longFeintsLate, 0);
    EXPECT_GT(walks, 0);
}

TEST_F(PlayFixture, BellySwellsDuringTheSuck)
{
    Start(21);
    ASSERT_TRUE(StepToSuckTime(0.45f));
    engine::Node* belly = node(PlayLayer::kTagBelly);
    EXPECT_TRUE(belly->isVisible());
    EXPECT_NEAR(belly->getScaleY(), 0.5f, 1e-5f);
    EXPECT_NEAR(std::fabs(belly->getScaleX()), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(belly->getPositionX(), node(PlayLayer::kTagMosquito)->getPositionX());
}

TEST_F(PlayFixture, TouchesOutsideStateSixteenOrOutsideTheButtonDoNothing)
{
    Start(8);
    ASSERT_TRUE(StepToState(RoundState::FlyIn, 200));
    TapHit();  // still flying in
    EXPECT_EQ(state(), RoundState::FlyIn);
    ASSERT_TRUE(StepToState(RoundState::Play, 40));
    h->tap(engine::Vec2(160, 300));  // on the arm, not the button
    EXPECT_EQ(state(), RoundState::Play);
    // Two fingers: only the first of the set is judged.
    engine::Director* d = engine::Director::getInstance();
    const engine::Vec2 off = d->convertToWindow(engine::Vec2(160, 300));
    const engine::Vec2 on = d->convertToWindow(engine::Vec2(160, 38));
    const int ids[2] = {1, 2};
    const float xs[2] = {off.x, on.x}, ys[2] = {off.y, on.y};
    d->handleTouchesBegin(2, ids, xs, ys);
    d->handleTouchesEnd(2, ids, xs, ys);
    EXPECT_EQ(state(), RoundState::Play);
    TapHit();
    EXPECT_EQ(state(), RoundState::Noticed);
}

// Going to the background pauses the director; the round stays where it was and goes on after.
TEST_F(PlayFixture, PausedDirectorFreezesTheRound)
{
    Start(9);
    ASSERT_TRUE(StepToState(RoundState::Play, 200));
    h->step(5);
    const MosquitoPhase phase = play()->getMosquitoPhase();
    const float phaseTimer = play()->getPhaseTimer();
    const engine::Vec2 at = node(PlayLayer::kTagMosquito)->getPosition();
    engine::Director* d = engine::Director::getInstance();
    d->stopAnimation();
    d->pause();
    h->step(600);
    EXPECT_EQ(state(), RoundState::Play);
    EXPECT_EQ(play()->getMosquitoPhase(), phase);
    EXPECT_FLOAT_EQ(play()->getPhaseTimer(), phaseTimer);
    EXPECT_EQ(node(PlayLayer::kTagMosquito)->getPosition().x, at.x);
    d->stopAnimation();
    d->resume();
    d->startAnimation();
    h->step(1);
    EXPECT_GT(play()->getPhaseTimer() + (play()->getMosquitoPhase() != phase ? 1.f : 0.f), phaseTimer);
}
