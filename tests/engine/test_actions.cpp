// Actions: every interval and instant action, composites with leftover time, tags, pausing,
// changes made from callbacks, and frame animations.
#include "EngineTestUtil.h"

#include <functional>

using namespace engine;
using namespace enginetest;

namespace {

// Gives the tests a freshly reset director that runs a scene with one sprite. A test starts
// actions on the sprite, advances time by calling frames(), and then reads the sprite's state.
// Time moves in those calls alone, 1/60 s a step unless a test passes its own, so the expected
// values follow from frame counts and not from the clock.
class Actions : public DirectorTest {
protected:
    void SetUp() override
    {
        // The reset comes first, so that the scene is started on a clean director.
        DirectorTest::SetUp();
        scene = Scene::create();
        director()->runWithScene(scene);
        node = Sprite::create();
        scene->addChild(node);
    }
    Ptr<Scene> scene;
    Ptr<Sprite> node;
};

// ---- interval actions: state half way and at the end ----

struct IntervalCase {
    const char* name;
    std::function<void(Node&)> prepare;
    // A factory and not a ready action: the table is initialised before the tests run, while the
    // action has to be built inside the test, after the director's reset.
    std::function<Ptr<FiniteTimeAction>()> make; // one second long
    // Called twice a case: after 30 frames with atEnd false, and after 60 frames with atEnd true.
    std::function<void(const Node&, bool atEnd)> check;
};

// For float values; the tolerance absorbs the rounding of summed frame times. Opacities and
// colours are compared with a tolerance of 1 instead.
void near(float a, float b, const char* what) { EXPECT_NEAR(a, b, 0.02f) << what; }

// Half way, a linear action stands midway between start and target: MoveTo from x 10 to 110 gives
// 60, ScaleTo from -1 to 3 gives 1. FadeIn and FadeOut ignore the prepared opacity and start from
// 0 and 255, whereas FadeTo starts from the current value, so 200 to 100 gives 150. RotateTo ends
// at 370, not wrapped to 10. With rate 2, EaseIn gives 0.5 squared, or 25 of 100, and EaseOut the
// square root of 0.5, or 70.7. Spawn lasts as long as its longer child, so its 0.5 s fade is
// already over half way.
const IntervalCase kIntervalCases[] = {
    {"MoveTo", [](Node& n) { n.setPosition(10, 20); }, [] { return Ptr<FiniteTimeAction>(MoveTo::create(1, Vec2(110, -80))); },
     [](const Node& n, bool end) { near(n.getPositionX(), end ? 110 : 60, "x"); near(n.getPositionY(), end ? -80 : -30, "y"); }},
    {"MoveBy", [](Node& n) { n.setPosition(10, 20); }, [] { return Ptr<FiniteTimeAction>(MoveBy::create(1, Vec2(100, 10))); },
     [](const Node& n, bool end) { near(n.getPositionX(), end ? 110 : 60, "x"); near(n.getPositionY(), end ? 30 : 25, "y"); }},
    {"ScaleTo", [](Node& n) { n.setScale(1.f, -1.f); }, [] { return Ptr<FiniteTimeAction>(ScaleTo::create(1, 3.f)); },
     [](const Node& n, bool end) { near(n.getScaleX(), end ? 3 : 2, "sx"); near(n.getScaleY(), end ? 3 : 1, "sy"); }},
    // The shorter way round: from 350 to 10 is +20 degrees, not -340.
    {"RotateTo", [](Node& n) { n.setRotation(350); }, [] { return Ptr<FiniteTimeAction>(RotateTo::create(1, 10)); },
     [](const Node& n, bool end) { near(n.getRotation(), end ? 370 : 360, "deg"); }},
    {"FadeIn", [](Node& n) { n.setOpacity(200); }, [] { return Ptr<FiniteTimeAction>(FadeIn::create(1)); },
     [](const Node& n, bool end) { EXPECT_NEAR(n.getOpacity(), end ? 255 : 128, 1); }},
    {"FadeOut", [](Node& n) { n.setOpacity(40); }, [] { return Ptr<FiniteTimeAction>(FadeOut::create(1)); },
     [](const Node& n, bool end) { EXPECT_NEAR(n.getOpacity(), end ? 0 : 128, 1); }},
    {"FadeTo", [](Node& n) { n.setOpacity(200); }, [] { return Ptr<FiniteTimeAction>(FadeTo::create(1, 100)); },
     [](const Node& n, bool end) { EXPECT_NEAR(n.getOpacity(), end ? 100 : 150, 1); }},
    {"TintTo", [](Node& n) { n.setColor(Color3B(255, 255, 255)); }, [] { return Ptr<FiniteTimeAction>(TintTo::create(1, 120, 120, 0)); },
     [](const Node& n, bool end) {
         // The exact midpoints are 187.5 (255 to 120) and 127.5 (255 to 0); the tolerance of 1
         // accepts rounding either way.
         EXPECT_NEAR(n.getColor().r, end ? 120 : 188, 1);
         EXPECT_NEAR(n.getColor().b, end ? 0 : 128, 1);
     }},
    {"DelayTime", [](Node& n) { n.setPosition(5, 5); }, [] { return Ptr<FiniteTimeAction>(DelayTime::create(1)); },
     [](const Node& n, bool) { EXPECT_EQ(n.getPosition(), Vec2(5, 5)); }},
    // Eased progress runs behind the linear one half way and still ends at the target.
    {"EaseIn", [](Node& n) { n.setPosition(0, 0); }, [] { return Ptr<FiniteTimeAction>(EaseIn::create(MoveTo::create(1, Vec2(100, 0)), 2)); },
     [](const Node& n, bool end) { near(n.getPositionX(), end ? 100 : 25, "x"); }},
    {"EaseOut", [](Node& n) { n.setPosition(0, 0); }, [] { return Ptr<FiniteTimeAction>(EaseOut::create(MoveTo::create(1, Vec2(100, 0)), 2)); },
     [](const Node& n, bool end) { near(n.getPositionX(), end ? 100 : 70.7f, "x"); }},
    {"Spawn", [](Node& n) { n.setPosition(0, 0); n.setOpacity(255); },
     [] { return Ptr<FiniteTimeAction>(Spawn::create(MoveTo::create(1, Vec2(100, 0)), FadeOut::create(0.5f))); },
     [](const Node& n, bool end) { near(n.getPositionX(), end ? 100 : 50, "x"); EXPECT_EQ(n.getOpacity(), 0); }},
};

TEST_F(Actions, EveryIntervalActionHalfWayAndAtTheEnd)
{
    for (const auto& c : kIntervalCases) {
        SCOPED_TRACE(c.name);
        // All cases share one sprite, and a failed EXPECT does not end the loop, so an action left
        // over from the previous case must not disturb this one.
        node->stopAllActions();
        c.prepare(*node);
        Ptr<FiniteTimeAction> a = c.make();
        // This also covers the wrappers: an eased action reports its inner action's duration, and
        // Spawn that of its longest child.
        EXPECT_NEAR(a->getDuration(), 1.f, 1e-6f);
        node->runAction(a);
        frames(30);
        c.check(*node, false);
        EXPECT_EQ(node->numberOfRunningActions(), 1u);
        frames(30);
        c.check(*node, true);
        // Sixty float steps of 1/60 s need not add up to exactly 1, yet the action must be gone in
        // frame 60 and not one later.
        EXPECT_EQ(node->numberOfRunningActions(), 0u) << "done after exactly its duration";
    }
}

TEST_F(Actions, InstantActions)
{
    Node* seen = nullptr;
    int calls = 0;
    node->setVisible(false);
    // The callback sits between Show and Hide, so it can see the sprite visible although the
    // sequence leaves it hidden. The closing nullptr merely ends the argument list.
    node->runAction(Sequence::create(Show::create(), CallFunc::create([&] {
        EXPECT_TRUE(node->isVisible());
        ++calls;
    }), Place::create(Vec2(7, 8)), CallFuncN::create([&](Node* n) { seen = n; }), Hide::create(), nullptr));
    // A single frame has to run all five actions, since none of them uses up any time.
    frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, node.get());
    EXPECT_EQ(node->getPosition(), Vec2(7, 8));
    EXPECT_FALSE(node->isVisible());
    frames(3);
    EXPECT_EQ(calls, 1) << "instant actions run once";
}

// ---- sequences carry leftover time ----

TEST_F(Actions, CallbackAfterAMoveRunsInTheFrameTheMoveEnds)
{
    // Float sums of 1/60 s reach 0.8 s and 1.0 s only up to rounding; the frame must not slip.
    const struct { float duration; int frame; } cases[] = {{0.2f, 12}, {0.8f, 48}, {1.0f, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        node->setPosition(0, 0);
        // The callback captures frame by reference and so records the number of the step in which
        // it runs; -1 would mean that it never ran.
        int calledAt = -1, frame = 0;
        node->runAction(Sequence::create(MoveTo::create(c.duration, Vec2(100, 0)), CallFunc::create([&] { calledAt = frame; })));
        // Two frames more than expected are run, so that a late callback shows up with its real
        // frame number.
        for (frame = 1; frame <= c.frame + 2; ++frame) frames(1);
        EXPECT_EQ(calledAt, c.frame);
        EXPECT_EQ(node->getPosition(), Vec2(100, 0));
    }
}

TEST_F(Actions, LeftoverTimeCarriesIntoTheNextAction)
{
    node->setPosition(0, 0);
    // The sequence's parts end at 0.05 s, 0.15 s and 0.25 s, none of them on a multiple of the
    // 0.04 s step used below, so each step that crosses a boundary leaves time over.
    node->runAction(Sequence::create(DelayTime::create(0.05f), MoveBy::create(0.1f, Vec2(100, 0)), MoveBy::create(0.1f, Vec2(0, 100))));
    frames(2, 0.04f); // 0.08 s: 0.03 s into the first move
    EXPECT_NEAR(node->getPositionX(), 30.f, 0.01f);
    frames(2, 0.04f); // 0.16 s: first move done, 0.01 s into the second
    EXPECT_NEAR(node->getPositionX(), 100.f, 0.01f);
    // 0.16 s less the 0.15 s of the first two parts leaves 0.01 s, a tenth of the second move.
    // Dropping the leftover at each boundary would give a smaller value.
    EXPECT_NEAR(node->getPositionY(), 10.f, 0.01f);
    // One large step runs through everything that is left.
    frames(1, 1.f);
    EXPECT_EQ(node->getPosition(), Vec2(100, 100));
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

struct RepeatCase {
    const char* name;
    // Receives the counting callback and builds it into the action under test.
    std::function<Ptr<Action>(std::function<void()>)> make;
    int frames;
    int expectedCalls;
};

TEST_F(Actions, RepeatCountsAndRepeatForeverKeepsTime)
{
    // The limited repeat runs for 1 s, long enough for ten loops, so 3 calls prove that it stops.
    // In the 0.07 s case the callback comes before the delay: calls fall at 0, 0.07 and so on up
    // to 0.63 s, which makes ten, and the next would be due at 0.70 s, after the 41 frames (0.683
    // s). The last case needs 15 x 5 x 0.03 = 2.25 s, or 135 frames, plus one spare for rounding.
    const RepeatCase cases[] = {
        {"repeat 3 of 0.1 s", [](std::function<void()> f) { return Ptr<Action>(Repeat::create(Sequence::create(DelayTime::create(0.1f), CallFunc::create(f)), 3)); }, 60, 3},
        // Leftovers add up: 60 frames of 1/60 s hold ten 0.1 s loops exactly.
        {"forever of 0.1 s", [](std::function<void()> f) { return Ptr<Action>(RepeatForever::create(Sequence::create(DelayTime::create(0.1f), CallFunc::create(f)))); }, 60, 10},
        {"forever of 0.07 s over 0.68 s", [](std::function<void()> f) { return Ptr<Action>(RepeatForever::create(Sequence::create(CallFunc::create(f), DelayTime::create(0.07f)))); }, 41, 10},
        // An instant body must not spin: once a frame.
        {"forever of an instant", [](std::function<void()> f) { return Ptr<Action>(RepeatForever::create(CallFunc::create(f))); }, 5, 5},
        {"fifteen moves five times", [](std::function<void()> f) {
             std::vector<Ptr<FiniteTimeAction>> moves;
             for (int i = 0; i < 15; ++i) moves.push_back(MoveBy::create(0.03f, Vec2(1, 0)));
             return Ptr<Action>(Sequence::create(Repeat::create(Sequence::createWithList(moves), 5), CallFunc::create(f)));
         }, 136, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This must happen before the next pass: the endless actions hold a callback that refers
        // to the previous pass's calls variable, which no longer exists.
        node->stopAllActions();
        node->setPosition(0, 0);
        int calls = 0;
        node->runAction(c.make([&] { ++calls; }));
        frames(c.frames);
        EXPECT_EQ(calls, c.expectedCalls);
    }
    EXPECT_NEAR(node->getPositionX(), 75.f, 1e-3f); // the last case moved 75 times by one
}

// ---- tags ----

TEST_F(Actions, TagsAndRunningActionQueries)
{
    // 0.2 s is 12 frames, so the tag must still be found after 11 and be gone after the twelfth.
    Ptr<Action> fly = MoveTo::create(0.2f, Vec2(50, 50));
    fly->setTag(1);
    node->runAction(fly);
    Ptr<Action> spin = RepeatForever::create(RotateBy::create(1, 360));
    spin->setTag(7);
    node->runAction(spin);
    EXPECT_TRUE(node->isRunningActionWithTag(1));
    EXPECT_EQ(node->getActionByTag(7), spin.get());
    EXPECT_FALSE(node->isRunningActionWithTag(2));
    frames(11);
    EXPECT_TRUE(node->isRunningActionWithTag(1));
    frames(1);
    EXPECT_FALSE(node->isRunningActionWithTag(1)) << "a finished action no longer runs";
    node->stopActionByTag(7);
    EXPECT_FALSE(node->isRunningActionWithTag(7));
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(Actions, PausingOneNodeFreezesItsActionsAndSchedulesOnly)
{
    Ptr<Sprite> other = Sprite::create();
    scene->addChild(other);
    int ticks = 0;
    // An interval of 0 means one call a frame, so ticks counts the frames in which the node was
    // not paused.
    node->schedule([&](float) { ++ticks; }, 0.f);
    node->runAction(MoveBy::create(1, Vec2(60, 0)));
    other->runAction(MoveBy::create(1, Vec2(60, 0)));
    frames(6);
    node->pauseSchedulerAndActions();
    frames(6);
    // 60 units a second is one unit a frame: six frames moved the node before the pause and none
    // since, while the other sprite has gone on to 12.
    EXPECT_NEAR(node->getPositionX(), 6.f, 1e-3f);
    EXPECT_EQ(ticks, 6);
    EXPECT_NEAR(other->getPositionX(), 12.f, 1e-3f);
    // An action started while paused waits as well.
    node->runAction(FadeTo::create(1, 0));
    frames(3);
    EXPECT_EQ(node->getOpacity(), 255);
    node->resumeSchedulerAndActions();
    frames(6);
    EXPECT_NEAR(node->getPositionX(), 12.f, 1e-3f);
    // Six frames are 0.1 s of the fade, so 255 x 0.9 = 229.5. The three frames spent waiting do
    // not count.
    EXPECT_NEAR(node->getOpacity(), 229.5f, 1.f);
    // Six ticks before the pause and six after it; the ones missed in between are not made up.
    EXPECT_EQ(ticks, 12);
}

// ---- changes made from callbacks ----

TEST_F(Actions, CallbackStoppingItsOwnSequenceEndsIt)
{
    int after = 0;
    // The first callback stops the very sequence that is being stepped. The sequence must survive
    // until that step returns, and must not go on to its second callback.
    node->runAction(Sequence::create(CallFunc::create([&] { node->stopAllActions(); }), CallFunc::create([&] { ++after; })));
    node->runAction(RepeatForever::create(MoveBy::create(1, Vec2(60, 0))));
    frames(3);
    EXPECT_EQ(after, 0);
    // The endless move on the same node has been stopped too.
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(Actions, CallbackRemovingItsOwnNodeFromTheTree)
{
    int destroyed = 0;
    Ptr<Node> doomed(new Tracked<Sprite>(&destroyed));
    scene->addChild(doomed);
    // A plain pointer, used to start the action; it must not be touched after the frames below,
    // which destroy the node.
    Node* raw = doomed.get();
    int after = 0;
    raw->runAction(Sequence::create(MoveBy::create(0.05f, Vec2(5, 0)),
                                    CallFuncN::create([](Node* n) { n->removeFromParentAndCleanup(true); }),
                                    CallFunc::create([&] { ++after; })));
    doomed = nullptr; // only the scene holds it now
    frames(5);
    // The removal drops the scene's reference in the middle of the node's own action step. The
    // node has to outlive that step and then be destroyed exactly once.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(scene->getChildren().size() == 1u); // just the fixture's sprite
}

TEST_F(Actions, CallbackChangingOtherNodesAndStartingActions)
{
    Ptr<Sprite> other = Sprite::create();
    scene->addChild(other);
    other->runAction(RepeatForever::create(MoveBy::create(1, Vec2(60, 0))));
    int followUps = 0;
    node->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] {
        other->removeFromParentAndCleanup(true); // stepped later in this same frame otherwise
        // Both new actions are added to the node while its own actions are being stepped, and both
        // must still run to their end.
        node->runAction(Sequence::create(DelayTime::create(0.05f), CallFunc::create([&] { ++followUps; })));
        node->runAction(MoveBy::create(0.1f, Vec2(0, 10)));
    })));
    frames(6);
    // The test's own Ptr keeps the removed sprite alive, so its position can still be read and
    // compared.
    const float otherX = other->getPositionX();
    // Ten frames are 0.167 s, enough for the 0.05 s follow-up and the 0.1 s move.
    frames(10);
    EXPECT_EQ(other->getPositionX(), otherX);
    EXPECT_EQ(followUps, 1);
    EXPECT_NEAR(node->getPositionY(), 10.f, 1e-3f);
}

TEST_F(Actions, RunningTheSameRetainedActionAgainAfterAStop)
{
    FrameSheet sheet;
    for (int i = 0; i < 4; ++i) sheet.add("test_walk_" + std::to_string(i) + ".png", Rect(i * 10.f, 0, 10, 10));
    // Held by the test, so the action outlives the sprite it ran on and can be started on the next
    // one.
    Ptr<Action> walk = RepeatForever::create(Animate::create(Animation::createWithPattern("test_walk_%d.png", 4, 0.1f)));
    for (int round = 0; round < 2; ++round) {
        Ptr<Sprite> s = Sprite::createWithSpriteFrameName("test_walk_0.png");
        scene->addChild(s);
        s->runAction(walk);
        frames(7); // 0.1167 s: second frame
        // The second round must start from zero as well: if time were carried over, 14 frames
        // (0.233 s) would already show the third picture.
        EXPECT_EQ(s->displayFrame(), SpriteFrameCache::getInstance()->findSpriteFrame("test_walk_1.png"));
        // The cleanup stops the action on this sprite, which leaves it free for the next round.
        s->removeFromParentAndCleanup(true);
    }
}

TEST_F(Actions, StartingARunningActionElsewhereMovesIt)
{
    Ptr<Sprite> other = Sprite::create();
    scene->addChild(other);
    Ptr<Action> move = MoveBy::create(1, Vec2(60, 0));
    node->runAction(move);
    frames(6);
    other->runAction(move); // not stopped on `node` first
    frames(6);
    // The node stays where the move left it after six frames; had the action kept running here as
    // well, x would be 12.
    EXPECT_NEAR(node->getPositionX(), 6.f, 1e-3f);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    EXPECT_NEAR(other->getPositionX(), 6.f, 1e-3f) << "stepped once a frame, from its new start";
    other->runAction(move); // again on the same node: restarts, still one instance
    frames(6);
    // The restart takes the current x of 6 as its new start, and six more frames add 6.
    EXPECT_NEAR(other->getPositionX(), 12.f, 1e-3f);
    EXPECT_EQ(other->numberOfRunningActions(), 1u);
}

// ---- frame animation ----

TEST_F(Actions, AnimationFromAPatternWithCountOrUntilTheFirstMissingName)
{
    FrameSheet sheet;
    for (int i = 0; i < 3; ++i) sheet.add("test_die_" + std::to_string(i) + ".png", Rect(i * 10.f, 0, 10, 10));
    sheet.add("test_die_4.png", Rect(40, 0, 10, 10)); // after a gap: not part of an open count

    std::vector<std::string> lines;
    // The previous sink is kept and put back before the ASSERT below, which may leave the test
    // early while the lambda still refers to the local vector.
    LogSink prev = setLogSink([&](const std::string& l) { lines.push_back(l); });
    // A count of -1 takes names from 0 upwards until one is missing: 0, 1 and 2 are found, 3 is
    // not, so 4 is never reached.
    Ptr<Animation> open = Animation::createWithPattern("test_die_%d.png", -1, 0.1f);
    EXPECT_TRUE(lines.empty()) << "probing for the end must not log";
    Ptr<Animation> counted = Animation::createWithPattern("test_die_%d.png", 2, 0.05f);
    setLogSink(prev);
    ASSERT_EQ(open->getFrameCount(), 3u);
    EXPECT_NEAR(open->getDuration(), 0.3f, 1e-6f);
    EXPECT_EQ(counted->getFrameCount(), 2u);
    // With no matching name at all the result is an empty animation, not a null pointer.
    EXPECT_EQ(Animation::createWithPattern("test_nothing_%d.png", -1, 0.1f)->getFrameCount(), 0u);

    Ptr<Sprite> s = Sprite::createWithSpriteFrameName("test_die_0.png");
    scene->addChild(s);
    s->runAction(RepeatForever::create(Animate::create(open)));
    // Frame i shows from i * 0.1 s; after 0.3 s it starts again (the exact boundary at 0.3 s is
    // left out: it depends on float rounding which side of it the frame falls).
    for (int f = 0; f <= 21; ++f) {
        // The picture is checked before each step, so f is the number of frames already run, and 0
        // checks the state right after the start.
        if (f != 18) {
            // Six frames make 0.1 s, so integer division gives the picture: f = 13 gives 2. Frames
            // 19 to 21 lie in the second loop and show picture 0 again.
            const int want = f < 18 ? f / 6 : 0;
            const std::string name = "test_die_" + std::to_string(want) + ".png";
            EXPECT_EQ(s->displayFrame(), SpriteFrameCache::getInstance()->findSpriteFrame(name)) << "after frame " << f;
        }
        frames(1);
    }
}

} // namespace
