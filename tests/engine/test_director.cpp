// Director: scene changes and transitions, pause and the frame loop, resolution, touch delivery.
#include "EngineTestUtil.h"

#include <cmath>
#include <cstdlib>

using namespace engine;
using namespace enginetest;

namespace {

// A game-like layer: records touches and names itself.
class ProbeLayer : public Layer {
public:
    // The log is borrowed and must outlive the layer. Several layers can share one, which lets a
    // test read the delivery order across them.
    explicit ProbeLayer(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    // The pointer leads into m_name, so it is valid only while the layer lives.
    const char* className() const override { return m_name.c_str(); }
    // Writes a line per touch with id and position, unlike record, which writes one line per call.
    void ccTouchesBegan(const TouchSet& touches, Event*) override
    {
        for (Touch* t : touches) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%s began %d (%.1f,%.1f)", m_name.c_str(), t->getID(), t->getLocation().x,
                          t->getLocation().y);
            m_log->push_back(buf);
        }
        // Runs after logging, so a handler that removes layers or changes the scene still leaves
        // the trace that this layer was called.
        if (onBegan) onBegan();
    }
    void ccTouchesMoved(const TouchSet& touches, Event*) override { record("moved", touches); }
    void ccTouchesEnded(const TouchSet& touches, Event*) override { record("ended", touches); }
    void ccTouchesCancelled(const TouchSet& touches, Event*) override { record("cancelled", touches); }
    std::function<void()> onBegan;
    // Set by moved, ended and cancelled, but not by began.
    Vec2 lastStart, lastPrevious;

private:
    // The number logged is the size of the set, not a touch id: "l moved 1" means that one touch
    // moved. The set must not be empty, because the result of anyObject is dereferenced.
    void record(const char* what, const TouchSet& touches)
    {
        m_log->push_back(m_name + " " + what + " " + std::to_string(touches.size()));
        lastStart = touches.anyObject()->getStartLocation();
        lastPrevious = touches.anyObject()->getPreviousLocation();
    }
    std::vector<std::string>* m_log;
    std::string m_name;
};

Ptr<Scene> sceneWith(const Ptr<Node>& layer)
{
    Ptr<Scene> s = Scene::create();
    s->addChild(layer);
    return s;
}

class DirectorScenes : public DirectorTest {};

TEST_F(DirectorScenes, ReplaceIsDeferredToTheNextFrameAndDropsTheOldScene)
{
    int destroyed = 0;
    std::vector<std::string> names;
    // Installed before runWithScene so that the first scene is reported too. The names expected
    // below are those of the layers, so a scene holding a named layer reports that layer's name.
    director()->setSceneChangeHook([&](Scene* s) { names.push_back(s->className()); });
    Ptr<Scene> first(new Tracked<Scene>(&destroyed));
    first->init();
    first->addChild(makePtr<ProbeLayer>(&names, "TitleScene"));
    director()->runWithScene(first);
    EXPECT_EQ(director()->getRunningScene(), first.get());
    EXPECT_TRUE(first->isRunning());
    // Gives up the test's own reference. While it was held, the replaced scene could not be
    // destroyed and the count would stay 0.
    first = nullptr;

    std::vector<std::string> unused;
    // This layer logs elsewhere, which leaves names to the hook.
    Ptr<Scene> second = sceneWith(makePtr<ProbeLayer>(&unused, "GameScene"));
    director()->replaceScene(second);
    EXPECT_NE(director()->getRunningScene(), second.get()) << "deferred";
    EXPECT_EQ(destroyed, 0);
    frames(1);
    EXPECT_EQ(director()->getRunningScene(), second.get());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"TitleScene", "GameScene"}));
}

// The name does three jobs: failure text, test name suffix and the class name expected from the
// scene change hook. It must therefore equal what className returns and use only characters that
// gtest accepts in a test name.
struct TransitionCase {
    const char* name;
    std::function<Ptr<Scene>(float, Scene*)> make;
};
// gtest finds this overload through the argument's type and prints the name in failure messages
// instead of raw bytes.
void PrintTo(const TransitionCase& c, std::ostream* os) { *os << c.name; }

class DirectorTransitions : public DirectorTest, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(DirectorTransitions, BothScenesLiveDuringItAndTheOutgoingOneDiesAtItsEnd)
{
    int outDestroyed = 0;
    Ptr<Scene> out(new Tracked<Scene>(&outDestroyed));
    out->init();
    int outTicks = 0, inTicks = 0;
    // The interval is just under one frame of 1/60 s (0.0167 s), so the callback fires once per
    // frame and tick counts equal frame counts.
    out->schedule([&](float) { ++outTicks; }, 0.016f);
    director()->runWithScene(out);

    Ptr<Scene> in = Scene::create();
    in->schedule([&](float) { ++inTicks; }, 0.016f);
    std::vector<std::string> names;
    // Installed after out has started, so names holds only the transition and then the incoming
    // scene.
    director()->setSceneChangeHook([&](Scene* s) { names.push_back(s->className()); });
    Ptr<Scene> transition = GetParam().make(0.5f, in);
    ASSERT_TRUE(transition);
    director()->replaceScene(transition);
    // Kept raw so that the test owns no reference to the outgoing scene. It may be read only while
    // outDestroyed is still 0.
    Scene* outRaw = out.get();
    out = nullptr; // the director and then the transition hold it

    frames(1);
    EXPECT_TRUE(director()->isInTransition());
    EXPECT_EQ(director()->getRunningScene(), transition.get());
    frames(28); // 29 frames: 0.483 s
    EXPECT_EQ(outDestroyed, 0);
    EXPECT_TRUE(outRaw->isRunning());
    EXPECT_EQ(outTicks, 29) << "the outgoing scene keeps updating through the transition";
    EXPECT_EQ(inTicks, 29) << "the incoming scene updates from the transition's first frame";
    frames(1); // 0.5 s: the end is reached; applied at the start of the next frame
    EXPECT_TRUE(director()->isInTransition());
    frames(1);
    EXPECT_FALSE(director()->isInTransition());
    EXPECT_EQ(director()->getRunningScene(), in.get());
    // The test still holds the transition here, so the outgoing scene was released by the end of
    // the transition and not by the transition's destruction.
    EXPECT_EQ(outDestroyed, 1);
    EXPECT_EQ(names, (std::vector<std::string>{GetParam().name, "Scene"}));
    const int ticks = inTicks;
    frames(3);
    // Still one tick per frame: the handover neither pauses the incoming scene's schedule nor
    // registers it twice.
    EXPECT_EQ(inTicks, ticks + 3);
}

// The two create functions take different arguments; the lambdas bring them to the single
// signature of make, with black filled in for the fade.
INSTANTIATE_TEST_SUITE_P(Both, DirectorTransitions,
                         ::testing::Values(TransitionCase{"TransitionFade", [](float d, Scene* s) { return Ptr<Scene>(TransitionFade::create(d, Ptr<Scene>(s), Color3B::black())); }},
                                           TransitionCase{"TransitionFadeTR", [](float d, Scene* s) { return Ptr<Scene>(TransitionFadeTR::create(d, Ptr<Scene>(s))); }}),
                         [](const ::testing::TestParamInfo<TransitionCase>& i) { return std::string(i.param.name); });

// The red value identifies the scene: 10 is the outgoing one, 20 the incoming one. The overlay's
// alpha must rise while 10 is shown and fall while 20 is shown, so the change of scene is hidden
// at full cover.
TEST_F(DirectorScenes, FadeThroughAColourDrawsOutgoingThenIncomingUnderTheOverlay)
{
    RecordingRenderer r;
    director()->setRenderer(&r);
    Ptr<Scene> out = sceneWith(LayerColor::create(Color4B(10, 0, 0, 255)));
    director()->runWithScene(out);
    Ptr<Scene> in = sceneWith(LayerColor::create(Color4B(20, 0, 0, 255)));
    Ptr<TransitionFade> fade = TransitionFade::create(1.f, in, Color3B(255, 255, 255));
    director()->replaceScene(fade);
    struct Seen { int scene; int overlay; };
    std::vector<Seen> seen;
    // One second is 60 frames, one more applies the end, and the last shows the incoming scene
    // alone. seen[f] is the picture after frame f + 1, so seen[29] is frame 30, the middle of the
    // fade.
    for (int f = 0; f < 62; ++f) {
        frames(1);
        ASSERT_FALSE(r.items.empty());
        // The scene's layer is drawn first and the overlay second. With a single item there was no
        // overlay, which counts as alpha 0.
        const int overlay = r.items.size() > 1 ? r.items[1].color.a : 0;
        seen.push_back({r.items[0].color.r, overlay});
    }
    EXPECT_EQ(seen[5].scene, 10);
    EXPECT_LT(seen[5].overlay, seen[25].overlay);
    EXPECT_EQ(seen[35].scene, 20);
    EXPECT_GT(seen[35].overlay, seen[55].overlay);
    EXPECT_NEAR(seen[29].overlay, 255, 10); // opaque in the middle
    EXPECT_EQ(seen.back().scene, 20);
    EXPECT_EQ(seen.back().overlay, 0);
}

TEST_F(DirectorScenes, TiledFadeRevealsFromTheBottomLeftTowardTheTopRight)
{
    Ptr<Scene> out = Scene::create();
    director()->runWithScene(out);
    Ptr<TransitionFadeTR> t = TransitionFadeTR::create(1.f, Scene::create());
    director()->replaceScene(t);
    frames(1);
    const int rows = TransitionFadeTR::kRows, cols = TransitionFadeTR::kCols;
    EXPECT_EQ(t->tilesGoneInRow(rows - 1), 0);
    frames(29); // half way
    // The front moves diagonally, so at half time the bottom row has lost more tiles than the
    // middle row, and the top row still has some.
    EXPECT_GT(t->tilesGoneInRow(0), t->tilesGoneInRow(rows / 2));
    EXPECT_GT(t->tilesGoneInRow(0), 0);
    EXPECT_LT(t->tilesGoneInRow(rows - 1), cols);
    RecordingRenderer r;
    // Installed only now, so r records frame 31 and none of the earlier ones.
    director()->setRenderer(&r);
    frames(1);
    // 31 frames in, the front is at 14 tiles: rows 0-2 are gone, row r keeps the tiles right of
    // column 14 - r, and the outgoing scene is drawn only through such clip rectangles.
    std::vector<Rect> clips;
    for (auto& it : r.items)
        if (it.kind == '[') clips.push_back(it.rect);
    // Asserted because front and back are undefined on an empty vector.
    ASSERT_FALSE(clips.empty());
    const float tw = 320.f / cols, th = 480.f / rows;
    // Row 3 is the lowest one left and starts at column 14 - 3 = 11. Each row above starts a
    // column further left until column 0, so the last clip, the top row, begins at x = 0 and
    // reaches y = 480.
    EXPECT_NEAR(clips.front().origin.y, 3 * th, 1e-3f);
    EXPECT_NEAR(clips.front().origin.x, 11 * tw, 1e-3f);
    EXPECT_NEAR(clips.back().origin.x, 0.f, 1e-3f);
    EXPECT_NEAR(clips.back().getMaxY(), 480.f, 1e-3f);
}

TEST(DirectorExit, ProcessExitWithARunningSceneIsClean)
{
    // Game layers clean up in their destructors, which at exit run after or during the
    // director's own destruction.
    struct TidyLayer : Layer {
        ~TidyLayer() override
        {
            stopAllActions();
            removeAllChildrenWithCleanup(true);
        }
    };
    // The body runs in a child process, and a crash during static destruction would end it with
    // something other than code 0. std::exit does not unwind locals, so s and l are cleared by
    // hand; the last replaceScene has queued s, which leaves the director holding it. The layer's
    // destructor then runs in the course of process exit.
    EXPECT_EXIT(
        {
            Director::getInstance()->reset();
            Ptr<Scene> s = Scene::create();
            Ptr<TidyLayer> l(new TidyLayer);
            l->init();
            s->addChild(l);
            for (int i = 0; i < 3; ++i) {
                Ptr<Sprite> sp = Sprite::create();
                l->addChild(sp);
                // Never finishes, so the action is still attached to its sprite at exit.
                sp->runAction(RepeatForever::create(MoveBy::create(1, Vec2(1, 0))));
            }
            l->runAction(RepeatForever::create(FadeOut::create(1)));
            l->schedule([](float) {}, 0.016f);
            Director::getInstance()->runWithScene(s);
            Director::getInstance()->replaceScene(Scene::create()); // pending at exit
            Director::getInstance()->mainLoop(kFrame);
            Director::getInstance()->replaceScene(s);
            s = nullptr;
            l = nullptr;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- pause, frame loop, settings ----

TEST_F(DirectorScenes, PauseStopsUpdatesButKeepsDrawingAndStopAnimationStopsEverything)
{
    RecordingRenderer r;
    director()->setRenderer(&r);
    Ptr<Scene> s = Scene::create();
    director()->runWithScene(s);
    int ticks = 0;
    // An interval of 0 fires on every frame.
    s->schedule([&](float) { ++ticks; }, 0.f);
    Ptr<Node> n = Node::create();
    s->addChild(n);
    n->runAction(MoveBy::create(1, Vec2(60, 0)));
    frames(2);
    director()->pause();
    EXPECT_TRUE(director()->isPaused());
    frames(3);
    EXPECT_EQ(ticks, 2);
    // 60 points in one second is 1 point per frame, so two frames before the pause give x = 2, and
    // the three paused frames add nothing.
    EXPECT_NEAR(n->getPositionX(), 2.f, 1e-3f);
    EXPECT_EQ(r.frames, 5);
    // Pause is lifted first, so the halt checked next can come only from stopAnimation.
    director()->resume();
    director()->stopAnimation();
    EXPECT_FALSE(director()->isAnimating());
    frames(3);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(r.frames, 5);
    director()->startAnimation();
    frames(1);
    // One frame gives one tick: the stopped frames are not caught up.
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(r.frames, 6);
}

TEST_F(DirectorScenes, AnimationIntervalAndContentScale)
{
    director()->setAnimationInterval(1.0 / 60);
    EXPECT_DOUBLE_EQ(director()->getAnimationInterval(), 1.0 / 60);
    director()->setContentScaleFactor(2.f);
    EXPECT_EQ(director()->getContentScaleFactor(), 2.f);
    // A 640 x 960 picture fills the 320 x 480 design space.
    Ptr<Texture2D> tex(new Texture2D("full.png", 640, 960, PixelFormat::RGBA8888));
    // The sprite's size is the pixel size divided by the scale factor: 640 / 2 = 320 and 960 / 2 =
    // 480.
    Ptr<Sprite> s = Sprite::createWithTexture(tex);
    EXPECT_EQ(s->getContentSize(), Size(320, 480));
}

// The viewport is in window pixels with the origin at the top left; scale is window pixels per
// design point.
struct ViewCase {
    float frameW, frameH;
    Rect viewport;
    float scale;
};
void PrintTo(const ViewCase& c, std::ostream* os)
{
    *os << c.frameW << " x " << c.frameH << " frame: viewport (" << c.viewport.origin.x << ", " << c.viewport.origin.y
        << ") " << c.viewport.size.width << " x " << c.viewport.size.height << ", scale " << c.scale;
}

class DirectorShowAll : public DirectorTest, public ::testing::WithParamInterface<ViewCase> {};

// SHOW_ALL takes the smaller of the two axis ratios and centres the result. For 1024 x 768 these
// are 1024 / 320 = 3.2 and 768 / 480 = 1.6, so the scale is 1.6, the width 320 * 1.6 = 512 and
// each side bar (1024 - 512) / 2 = 256.
TEST_P(DirectorShowAll, LetterBoxesAndConvertsWindowPointsToDesign)
{
    const ViewCase& c = GetParam();
    director()->setFrameSize(c.frameW, c.frameH);
    director()->setDesignResolutionSize(320, 480, ResolutionPolicy::SHOW_ALL);
    // The window size is the design size whatever the frame measures; the frame size is kept
    // separately.
    EXPECT_EQ(director()->getWinSize(), Size(320, 480));
    EXPECT_EQ(director()->getFrameSize(), Size(c.frameW, c.frameH));
    const Rect vp = director()->getViewportRect();
    EXPECT_NEAR(vp.origin.x, c.viewport.origin.x, 0.01f);
    EXPECT_NEAR(vp.origin.y, c.viewport.origin.y, 0.01f);
    EXPECT_NEAR(vp.size.width, c.viewport.size.width, 0.01f);
    EXPECT_NEAR(vp.size.height, c.viewport.size.height, 0.01f);
    EXPECT_NEAR(director()->getViewScale(), c.scale, 1e-4f);
    // The viewport's top-left window pixel is the design space's top-left corner.
    EXPECT_TRUE(director()->convertToDesign(vp.origin).fuzzyEquals(Vec2(0, 480), 0.01f));
    EXPECT_TRUE(director()->convertToDesign(vp.center()).fuzzyEquals(Vec2(160, 240), 0.01f));
    const Vec2 bottomRight(vp.getMaxX(), vp.getMaxY());
    EXPECT_TRUE(director()->convertToDesign(bottomRight).fuzzyEquals(Vec2(320, 0), 0.01f));
    // Design y runs upward and window y downward, so y = 100 lies 480 - 100 = 380 points below the
    // top. In the 1024 x 768 frame the result is (256 + 64, 608) = (320, 608).
    EXPECT_TRUE(director()->convertToWindow(Vec2(40, 100)).fuzzyEquals(
        Vec2(vp.origin.x + 40 * c.scale, vp.origin.y + 380 * c.scale), 0.01f));
}

INSTANTIATE_TEST_SUITE_P(Frames, DirectorShowAll,
                         ::testing::Values(ViewCase{640, 960, Rect(0, 0, 640, 960), 2.f},
                                           ViewCase{320, 480, Rect(0, 0, 320, 480), 1.f},
                                           // Wider than 2:3: bars left and right.
                                           ViewCase{1024, 768, Rect(256, 0, 512, 768), 1.6f},
                                           // Taller: bars above and below.
                                           ViewCase{1080, 1920, Rect(0, 150, 1080, 1620), 3.375f}),
                         [](const ::testing::TestParamInfo<ViewCase>& i) {
                             // Builds suffixes such as 1024x768; the cast to int keeps out the
                             // decimal point, which gtest does not accept in a test name.
                             return std::to_string(int(i.param.frameW)) + "x" + std::to_string(int(i.param.frameH));
                         });

// ---- touches ----

class DirectorTouches : public DirectorTest {
protected:
    // A 640 x 960 frame gives scale 2 and no bars, so a window point (x, y) becomes (x / 2, 480 -
    // y / 2) in the tests below.
    void SetUp() override
    {
        DirectorTest::SetUp();
        director()->setFrameSize(640, 960);
        director()->setDesignResolutionSize(320, 480, ResolutionPolicy::SHOW_ALL);
        scene = Scene::create();
        director()->runWithScene(scene);
    }
    // Returns a raw pointer that is good only while the parent keeps the layer.
    ProbeLayer* add(Node* parent, const char* name, int z, bool enabled)
    {
        Ptr<ProbeLayer> l = makePtr<ProbeLayer>(&log, name);
        l->init();
        l->setTouchEnabled(enabled);
        parent->addChild(l, z);
        return l.get();
    }
    void touch(int id, float wx, float wy) { director()->handleTouchBegin(id, Vec2(wx, wy)); }
    Ptr<Scene> scene;
    std::vector<std::string> log;
};

// Layers are added out of z order so that insertion order cannot give the expected result. "off"
// has the highest z but is disabled and gets nothing. The window point (100, 200) becomes (50, 480
// - 100 = 380).
TEST_F(DirectorTouches, DeliveredInDesignSpaceToEnabledLayersFrontFirst)
{
    add(scene, "low", 1, true);
    ProbeLayer* high = add(scene, "high", 5, true);
    add(scene, "mid", 3, true);
    add(scene, "off", 9, false);
    add(high, "nested", 1, true); // drawn over its parent
    add(high, "under", -1, true); // drawn under its parent
    touch(7, 100, 200);           // window pixels, origin top-left
    EXPECT_EQ(log, (std::vector<std::string>{"nested began 7 (50.0,380.0)", "high began 7 (50.0,380.0)",
                                             "under began 7 (50.0,380.0)", "mid began 7 (50.0,380.0)",
                                             "low began 7 (50.0,380.0)"}));
}

TEST_F(DirectorTouches, MoveAndEndCarryTheSameTouchAndSetsHoldEveryTouch)
{
    ProbeLayer* l = add(scene, "l", 0, true);
    const int ids[] = {1, 2};
    const float xs[] = {10, 20}, ys[] = {10, 20};
    // Both touches go down in one call; began logs a line for each, hence two entries.
    director()->handleTouchesBegin(2, ids, xs, ys);
    EXPECT_EQ(log.size(), 2u);
    director()->handleTouchMove(1, Vec2(40, 60));
    director()->handleTouchEnd(1, Vec2(80, 100));
    EXPECT_EQ(log[2], "l moved 1");
    EXPECT_EQ(log[3], "l ended 1");
    // The start stays at the first point, (10, 10) in the window or (5, 475) in design space. The
    // previous point at the end is that of the move: (40, 60) becomes (20, 450).
    EXPECT_TRUE(l->lastStart.fuzzyEquals(Vec2(5, 475), 1e-3f));
    EXPECT_TRUE(l->lastPrevious.fuzzyEquals(Vec2(20, 450), 1e-3f));
    // A touch that ended is gone: its further moves are ignored; an unknown id too.
    director()->handleTouchMove(1, Vec2(1, 1));
    director()->handleTouchMove(42, Vec2(1, 1));
    EXPECT_EQ(log.size(), 4u);
    const int cancelIds[] = {2};
    // Touch 2 is still down, so its cancel is delivered, in a set of one.
    director()->handleTouchesCancel(1, cancelIds, xs, ys);
    EXPECT_EQ(log.back(), "l cancelled 1");
}

TEST_F(DirectorTouches, AHandlerThatRemovesALayerOrChangesTheSceneIsSafe)
{
    ProbeLayer* front = add(scene, "front", 2, true);
    ProbeLayer* back = add(scene, "back", 1, true);
    // The handler changes the layer tree while the touch is still being delivered. back is a raw
    // pointer and must not be used after the removal; the handler does not run again, because
    // front has left with its scene by the second touch.
    front->onBegan = [&] {
        back->removeFromParentAndCleanup(true); // removed: must not be called
        director()->replaceScene(Scene::create());
    };
    touch(1, 10, 10);
    EXPECT_EQ(log.size(), 1u);
    frames(1);
    touch(1, 10, 10);
    EXPECT_EQ(log.size(), 1u) << "front left with its scene";
}

TEST_F(DirectorTouches, NoneDuringATransition)
{
    add(scene, "old", 0, true);
    Ptr<Scene> next = Scene::create();
    add(next, "new", 0, true);
    director()->replaceScene(TransitionFade::create(0.5f, next));
    frames(1);
    touch(1, 10, 10);
    EXPECT_TRUE(log.empty());
    // With the frame above this makes 32, past the 31 that a 0.5 s transition needs to end and be
    // replaced.
    frames(31);
    ASSERT_FALSE(director()->isInTransition());
    touch(2, 10, 10);
    // The exact list also shows that touch 1 was dropped rather than kept for the new scene.
    EXPECT_EQ(log, (std::vector<std::string>{"new began 2 (5.0,475.0)"}));
}

} // namespace
