// Scheduler: the interval rule, pausing a target, and changes made from inside callbacks.
#include "EngineTestUtil.h"

#include <cmath>

using namespace engine;
using enginetest::kFrame;

namespace {

struct IntervalCase {
    const char* name;
    float interval;
    float dt;
    int steps;
    int expectedFires;
    float expectedArg; // the accumulated time passed to the first call
};
void PrintTo(const IntervalCase& c, std::ostream* os)
{
    *os << c.name << ": interval " << c.interval << " s, " << c.steps << " steps of " << c.dt << " s";
}

class SchedulerInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(SchedulerInterval, FiresWhenAccumulatedTimeReachesTheInterval)
{
    const IntervalCase& c = GetParam();
    Scheduler s;
    Ptr<Node> target = Node::create();
    std::vector<float> args;
    s.schedule(target.get(), "k", [&](float dt) { args.push_back(dt); }, c.interval);
    for (int i = 0; i < c.steps; ++i) s.update(c.dt);
    ASSERT_EQ(static_cast<int>(args.size()), c.expectedFires) << c.name;
    if (!args.empty()) {
        EXPECT_NEAR(args.front(), c.expectedArg, 1e-5f) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SchedulerInterval,
    ::testing::Values(
        // The game's 0.016 s update with 1/60 s frames fires every frame with the frame time.
        IntervalCase{"game update", 0.016f, kFrame, 60, 60, kFrame},
        IntervalCase{"every frame", 0.f, kFrame, 10, 10, kFrame},
        // Three 1/60 steps sum to 0.05 only up to float rounding: must still fire on the third.
        IntervalCase{"exact multiple", 0.05f, kFrame, 60, 20, 0.05f},
        // Sixty float steps of 1/60 s fall just short of 1.0: the epsilon must count them as 1 s.
        IntervalCase{"whole second", 1.f, kFrame, 120, 2, 1.f},
        IntervalCase{"overshoot passes the accumulated time", 0.1f, 0.03f, 12, 3, 0.12f},
        IntervalCase{"interval longer than the run", 2.f, kFrame, 60, 0, 0.f}),
    [](const ::testing::TestParamInfo<IntervalCase>& i) {
        std::string n = i.param.name;
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(Scheduler, NoCallBeforeTheInterval)
{
    Scheduler s;
    Ptr<Node> t = Node::create();
    int calls = 0;
    s.schedule(t.get(), "k", [&](float) { ++calls; }, 0.1f);
    for (int i = 0; i < 5; ++i) s.update(kFrame); // 0.0833 s
    EXPECT_EQ(calls, 0);
    s.update(kFrame);
    EXPECT_EQ(calls, 1);
}

TEST(Scheduler, PausedTargetNeitherFiresNorAccumulates)
{
    Scheduler s;
    Ptr<Node> a = Node::create(), b = Node::create();
    int ca = 0, cb = 0;
    s.schedule(a.get(), "k", [&](float) { ++ca; }, 0.f);
    s.schedule(b.get(), "k", [&](float) { ++cb; }, 0.05f);
    s.update(kFrame);
    s.pauseTarget(a.get());
    s.pauseTarget(b.get());
    for (int i = 0; i < 10; ++i) s.update(kFrame);
    EXPECT_EQ(ca, 1);
    EXPECT_EQ(cb, 0);
    s.resumeTarget(a.get());
    s.resumeTarget(b.get());
    s.update(kFrame);
    EXPECT_EQ(ca, 2);
    EXPECT_EQ(cb, 0) << "time while paused must not count toward the interval";
    s.update(kFrame);
    EXPECT_EQ(cb, 1);
}

TEST(Scheduler, RescheduleKeepsOneEntryAndChangesTheInterval)
{
    Scheduler s;
    Ptr<Node> t = Node::create();
    int first = 0, second = 0;
    s.schedule(t.get(), "k", [&](float) { ++first; }, 0.f);
    s.schedule(t.get(), "k", [&](float) { ++second; }, 0.05f);
    for (int i = 0; i < 6; ++i) s.update(kFrame);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
    s.unschedule(t.get(), "k");
    EXPECT_FALSE(s.isScheduled(t.get(), "k"));
}

TEST(Scheduler, ChangesFromInsideCallbacksAreSafe)
{
    Scheduler s;
    Ptr<Node> t = Node::create();
    std::vector<std::string> log;
    s.schedule(t.get(), "a", [&](float) {
        log.push_back("a");
        s.unschedule(t.get(), "a");          // itself
        s.unschedule(t.get(), "c");          // one later in this step: must not run now
        s.schedule(t.get(), "d", [&](float) { log.push_back("d"); }, 0.f); // first runs next step
    }, 0.f);
    s.schedule(t.get(), "b", [&](float) {
        log.push_back("b");
        // Replacing its own callback while it runs.
        s.schedule(t.get(), "b", [&](float) { log.push_back("b2"); }, 0.f);
    }, 0.f);
    s.schedule(t.get(), "c", [&](float) { log.push_back("c"); }, 0.f);
    s.update(kFrame);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    log.clear();
    s.update(kFrame);
    // Added and replaced callbacks run after the existing ones, in the order they were scheduled.
    EXPECT_EQ(log, (std::vector<std::string>{"d", "b2"}));
}

TEST(Scheduler, UnscheduleAllForTargetLeavesOthers)
{
    Scheduler s;
    Ptr<Node> a = Node::create(), b = Node::create();
    int ca = 0, cb = 0;
    s.schedule(a.get(), "x", [&](float) { ++ca; }, 0.f);
    s.schedule(a.get(), "y", [&](float) { ++ca; }, 0.f);
    s.schedule(b.get(), "x", [&](float) {
        ++cb;
        s.unscheduleAllForTarget(a.get());
    }, 0.f);
    s.update(kFrame); // a's two run before b removes them
    s.update(kFrame);
    EXPECT_EQ(ca, 2);
    EXPECT_EQ(cb, 2);
}

TEST(Geometry, TransformsConcatInvertAndBound)
{
    const AffineTransform move = AffineTransform::translation(10, 20);
    const AffineTransform scale = AffineTransform::scale(2, -1);
    // First scale, then move.
    const AffineTransform t = concat(scale, move);
    EXPECT_TRUE(t.apply(Vec2(1, 1)).fuzzyEquals(Vec2(12, 19), 1e-5f));
    EXPECT_TRUE(t.inverse().apply(Vec2(12, 19)).fuzzyEquals(Vec2(1, 1), 1e-5f));
    const Rect r = t.apply(Rect(0, 0, 4, 2));
    EXPECT_TRUE(r.equals(Rect(10, 18, 8, 2)));
    EXPECT_TRUE(Rect(0, 0, 10, 10).containsPoint(Vec2(10, 10)));
    EXPECT_FALSE(Rect(0, 0, 10, 10).containsPoint(Vec2(10.01f, 5)));
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersectsRect(Rect(9, 9, 5, 5)));
    EXPECT_FALSE(Rect(0, 0, 10, 10).intersectsRect(Rect(11, 0, 5, 5)));
}

} // namespace
