// Nodes: transform and bounding box, children ordering and removal, life cycle, drawing order, sprites.
#include "EngineTestUtil.h"
#include "support/TempDir.h"

#include <cstdio>
#include <type_traits>
#include <utility>
#include <unistd.h>

using namespace engine;
using namespace enginetest;

namespace {

// Builds small node trees by hand and checks their geometry, child order, ownership, life cycle
// and drawing. The table cases and the plain tests read results straight from the nodes, with no
// frame being run. The fixture tests first start a scene, then step time with frames() and read
// the outcome from tick counters, positions, destructor counts or a recording renderer. Actions
// and schedules advance only while their node is inside the running scene, so where a test calls
// addChild or removeChild between two frames() calls is part of what it checks.
struct BoxCase {
    const char* name;
    Vec2 anchor;
    // When true, the position places the node's lower left corner instead of its anchor; scaling
    // still pivots on the anchor.
    bool ignoreAnchor;
    Vec2 position;
    float scaleX, scaleY;
    // In degrees, positive clockwise.
    float rotation;
    // The axis-aligned box in the parent's space, with positive width and height even when a scale
    // is negative.
    Rect expected;
};
// GoogleTest finds this overload through the namespace of BoxCase and prints the case name in
// failure messages instead of the struct's raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class NodeBoundingBox : public ::testing::TestWithParam<BoxCase> {};

// One 40 x 20 node serves all rows. For the last row, scales 0.5 and 3 give 20 x 60; the anchor
// (1, 1) is the top right corner and sits at (50, 50), so the box starts at (50 - 20, 50 - 60) =
// (30, -10).
TEST_P(NodeBoundingBox, InParentSpace)
{
    const BoxCase& c = GetParam();
    Ptr<Node> n = Node::create();
    n->setContentSize(Size(40, 20));
    n->setAnchorPoint(c.anchor);
    n->ignoreAnchorPointForPosition(c.ignoreAnchor);
    n->setPosition(c.position);
    n->setScaleX(c.scaleX);
    n->setScaleY(c.scaleY);
    n->setRotation(c.rotation);
    const Rect r = n->boundingBox();
    // Compared with a tolerance because rotation goes through floating-point trigonometry, so a
    // quarter turn need not land on exact coordinates.
    EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-3f) << c.name;
    EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-3f) << c.name;
    EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-3f) << c.name;
    EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-3f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NodeBoundingBox,
    ::testing::Values(
        BoxCase{"origin anchor", {0, 0}, false, {10, 10}, 1, 1, 0, Rect(10, 10, 40, 20)},
        BoxCase{"centre anchor", {0.5f, 0.5f}, false, {100, 100}, 1, 1, 0, Rect(80, 90, 40, 20)},
        BoxCase{"scaled about the anchor", {0.5f, 0.5f}, false, {100, 100}, 2, 2, 0, Rect(60, 80, 80, 40)},
        BoxCase{"mirrored x from an origin anchor", {0, 0}, false, {100, 100}, -1, 1, 0, Rect(60, 100, 40, 20)},
        BoxCase{"mirrored x about the centre", {0.5f, 0.5f}, false, {100, 100}, -1, 1, 0, Rect(80, 90, 40, 20)},
        BoxCase{"mirrored and stretched y", {0, 0}, false, {0, 100}, 1, -2, 0, Rect(0, 60, 40, 40)},
        BoxCase{"quarter turn clockwise", {0.5f, 0.5f}, false, {100, 100}, 1, 1, 90, Rect(90, 80, 20, 40)},
        BoxCase{"anchor ignored for position", {0.5f, 0.5f}, true, {10, 10}, 1, 1, 0, Rect(10, 10, 40, 20)},
        // ... but not for scaling: a layer shrinks toward its centre.
        BoxCase{"anchor ignored, scaled about it", {0.5f, 0.5f}, true, {0, 0}, 0.5f, 0.5f, 0, Rect(10, 5, 20, 10)},
        BoxCase{"non-uniform scale, anchor corner", {1, 1}, false, {50, 50}, 0.5f, 3, 0, Rect(30, -10, 20, 60)}),
    [](const ::testing::TestParamInfo<BoxCase>& i) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name and needs
        // each one to be unique, so two case names that differ only in punctuation would collide
        // here.
        std::string n = i.param.name;
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        // For example "quarter turn clockwise" becomes "quarter_turn_clockwise".
        return n;
    });

TEST(Node, RotationIsClockwiseAndSpaceConversionsRoundTrip)
{
    Ptr<Node> parent = Node::create();
    parent->setPosition(100, 100);
    parent->setRotation(90);
    Ptr<Node> child = Node::create();
    child->setPosition(10, 0);
    parent->addChild(child);
    // (10, 0) in the parent turned a quarter clockwise points down.
    EXPECT_TRUE(child->convertToWorldSpace(Vec2()).fuzzyEquals(Vec2(100, 90), 1e-4f));

    // A mirrored, non-uniform scale combined with a rotation makes the round trip depend on a full
    // matrix inverse; undoing scale and rotation in the wrong order would show up here.
    parent->setScale(2.f, -1.5f);
    parent->setRotation(30);
    for (Vec2 p : {Vec2(0, 0), Vec2(37, -12), Vec2(320, 480)}) {
        EXPECT_TRUE(child->convertToWorldSpace(child->convertToNodeSpace(p)).fuzzyEquals(p, 1e-3f));
    }
}

TEST(Node, DefaultAnchorsOfSpritesLayersAndScenes)
{
    // The sizes expected below are those after a reset, so settings left on the shared director by
    // an earlier test must be cleared first.
    Director::getInstance()->reset();
    Ptr<Layer> layer = Layer::create();
    Ptr<Scene> scene = Scene::create();
    Ptr<Sprite> sprite = Sprite::create();
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_FALSE(sprite->isIgnoreAnchorPointForPosition());
    // The casts give both list elements one type, which the braced list needs for its element type
    // to be deduced.
    for (Node* n : {static_cast<Node*>(layer.get()), static_cast<Node*>(scene.get())}) {
        EXPECT_TRUE(n->isIgnoreAnchorPointForPosition());
        EXPECT_EQ(n->getContentSize(), Size(320, 480));
        EXPECT_TRUE(n->boundingBox().equals(Rect(0, 0, 320, 480)));
    }
    EXPECT_EQ(Node::create()->getAnchorPoint(), Vec2(0, 0));
}

// A scene reports its own name until it holds a game-defined layer. The sprite and the plain
// LayerColor do not count, so the name changes only with the third child.
TEST(Node, SceneIsNamedAfterItsGameLayer)
{
    struct TitleScene : LayerColor {
        const char* className() const override { return "TitleScene"; }
    };
    Ptr<Scene> s = Scene::create();
    EXPECT_STREQ(s->className(), "Scene");
    s->addChild(Sprite::create());
    s->addChild(LayerColor::create(Color4B(0, 0, 0, 255)));
    EXPECT_STREQ(s->className(), "Scene");
    s->addChild(makePtr<TitleScene>(), 99999, 99999);
    EXPECT_STREQ(s->className(), "TitleScene");
}

namespace game {
// The expected name is the bare "HowtoScene", without the namespaces that enclose the type.
struct HowtoScene : engine::Layer {}; // no className() override
} // namespace game

TEST(Node, SceneNamedAfterAGameLayerWithoutAnOverride)
{
    Ptr<Scene> s = Scene::create();
    s->addChild(LayerColor::create(Color4B(0, 0, 0, 255)));
    s->addChild(makePtr<game::HowtoScene>());
    EXPECT_STREQ(s->className(), "HowtoScene");
}

TEST(Node, ChildrenOrderedByZThenInsertionAndFoundByTag)
{
    Ptr<Node> p = Node::create();
    Ptr<Node> a = Node::create(), b = Node::create(), c = Node::create(), d = Node::create();
    p->addChild(a, 1, 10);
    p->addChild(b, 0, 11);
    p->addChild(c, 1, 12);
    p->addChild(d, -1, 13);
    // Reads the live child list of p at each call, so the same lambda shows the order after every
    // change below.
    auto order = [&] {
        std::vector<int> tags;
        for (auto& n : p->getChildren()) tags.push_back(n->getTag());
        return tags;
    };
    // Sorted by z this is d (-1), b (0), then a and c, which share z 1 and keep their insertion
    // order.
    EXPECT_EQ(order(), (std::vector<int>{13, 11, 10, 12}));
    a->setZOrder(-5);
    EXPECT_EQ(order(), (std::vector<int>{10, 13, 11, 12}));
    b->setZOrder(1); // goes after the other z 1
    EXPECT_EQ(order(), (std::vector<int>{10, 13, 12, 11}));
    EXPECT_EQ(p->getChildByTag(12), c.get());
    EXPECT_EQ(p->getChildByTag(99), nullptr);
    p->removeChildByTag(12);
    EXPECT_EQ(p->getChildByTag(12), nullptr);
    // The local c still holds the node after its removal, so its cleared parent link can be read.
    EXPECT_EQ(c->getParent(), nullptr);
    // Adding to a second parent moves the node.
    Ptr<Node> q = Node::create();
    q->addChild(a);
    EXPECT_EQ(a->getParent(), q.get());
    EXPECT_EQ(p->getChildByTag(10), nullptr);
    // Tag 12 was removed and tag 10 moved to q, which leaves d and b in their former order.
    EXPECT_EQ(order(), (std::vector<int>{13, 11}));
}

// Ownership is spelled out. A temporary Ptr lends no raw pointer (`Node* n = Sprite::create();`
// would keep a pointer to a sprite released at the end of the statement), and a raw pointer
// becomes a counted reference only when written so.
static_assert(!std::is_convertible<Ptr<Sprite>&&, Sprite*>::value, "a temporary Ptr hands out no raw pointer");
static_assert(!std::is_convertible<Ptr<Sprite>&&, Node*>::value, "not even as a base pointer");
// A const temporary does not bind to a plain && overload and could fall back to a const& one, so
// it needs its own check.
static_assert(!std::is_convertible<const Ptr<Sprite>&&, Sprite*>::value, "nor a const temporary");
static_assert(std::is_convertible<Ptr<Sprite>&, Sprite*>::value, "a held Ptr lends its pointer");
static_assert(std::is_convertible<const Ptr<Sprite>&, Node*>::value, "a held Ptr lends its pointer");
// Not convertible here but constructible on the next line: together the two checks pin the
// constructor as explicit.
static_assert(!std::is_convertible<Sprite*, Ptr<Sprite>>::value, "taking a reference is explicit");
static_assert(std::is_constructible<Ptr<Sprite>, Sprite*>::value, "taking a reference is explicit");
static_assert(std::is_convertible<Ptr<Sprite>&&, Ptr<Node>>::value, "a Ptr converts to a Ptr of a base");
static_assert(!std::is_convertible<Ptr<Node>, Ptr<Sprite>>::value, "but never to a Ptr of a derived class");
static_assert(!std::is_convertible<Node*, const Ptr<Node>&>::value, "addChild and the like take a Ptr");

TEST(Ptr, CopiesMovesAndBaseConversionsCountReferences)
{
    Ptr<Sprite> s = Sprite::create();
    // An uncounted view of the sprite. It stays usable below because at least one Ptr holds the
    // object at every step.
    Sprite* raw = s;
    EXPECT_EQ(raw->referenceCount(), 1);
    Ptr<Node> copy = s;
    EXPECT_EQ(raw->referenceCount(), 2);
    Ptr<Node> moved = std::move(s);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(raw->referenceCount(), 2) << "a converting move takes the reference over";
    EXPECT_EQ(moved, copy);
    copy.reset();
    EXPECT_EQ(raw->referenceCount(), 1);
    // The count lives in the object itself, so a new Ptr made from a raw pointer joins the
    // existing holders instead of starting a second count.
    Ptr<Node> again(static_cast<Node*>(raw));
    EXPECT_EQ(raw->referenceCount(), 2);
}

TEST(Node, ReAddingAChildHeldOnlyByItsOldParent)
{
    // The Ptr handed to addChild is the old parent's own entry, which removal from that parent
    // erases: the new parent must hold the child before that happens.
    Ptr<Node> from = Node::create(), to = Node::create();
    from->addChild(Node::create(), 3, 7);
    // Kept as a raw pointer on purpose: a Ptr here would be a second holder and would hide a
    // premature release during the move.
    Node* child = from->getChildByTag(7);
    ASSERT_EQ(child->referenceCount(), 1);
    to->addChild(from->getChildren()[0]);
    EXPECT_EQ(from->getChildrenCount(), 0u);
    ASSERT_EQ(to->getChildByTag(7), child);
    EXPECT_EQ(child->getParent(), to.get());
    // The addChild call above names neither z nor tag, so the child keeps the 3 and 7 given by its
    // first parent.
    EXPECT_EQ(child->getZOrder(), 3);
    // Back to one holder: the new parent's entry replaced the old one and no extra reference
    // leaked.
    EXPECT_EQ(child->referenceCount(), 1);
}

class NodeInScene : public DirectorTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the lines after it already use the director.
        DirectorTest::SetUp();
        scene = Scene::create();
        // With the scene running, nodes added to it are active at once.
        director()->runWithScene(scene);
    }
    Ptr<Scene> scene;
};

TEST_F(NodeInScene, RemoveAllChildrenWithCleanupStopsActionsAndSchedulesOfTheSubtree)
{
    Ptr<Node> child = Node::create();
    Ptr<Node> grandchild = Node::create();
    child->addChild(grandchild);
    scene->addChild(child);
    int ticks = 0;
    // An interval of 0 fires once per frame.
    child->schedule([&](float) { ++ticks; }, 0.f);
    child->runAction(RepeatForever::create(MoveBy::create(1.f, Vec2(60, 0))));
    grandchild->runAction(MoveBy::create(1.f, Vec2(0, 60)));
    frames(1);
    EXPECT_EQ(ticks, 1);
    scene->removeAllChildrenWithCleanup(true);
    // Taken after the removal, so any later movement must come from an action that survived the
    // cleanup. The local Ptrs keep both nodes alive to be asked.
    const Vec2 at = child->getPosition(), gat = grandchild->getPosition();
    frames(5);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(child->getPosition(), at);
    EXPECT_EQ(grandchild->getPosition(), gat);
    EXPECT_EQ(child->numberOfRunningActions(), 0u);
    EXPECT_EQ(grandchild->numberOfRunningActions(), 0u);
    EXPECT_FALSE(child->isScheduled());
    EXPECT_TRUE(scene->getChildren().empty());
}

TEST_F(NodeInScene, RemovalWithoutCleanupPausesAndReAddingResumes)
{
    Ptr<Node> child = Node::create();
    scene->addChild(child);
    child->runAction(MoveBy::create(1.f, Vec2(60, 0)));
    frames(6);
    const float x = child->getPositionX();
    // 60 points per second over six frames gives 6 points, one point per frame.
    EXPECT_NEAR(x, 6.f, 1e-3f);
    scene->removeChild(child, false);
    frames(6);
    EXPECT_EQ(child->getPositionX(), x);
    // The action is still attached, merely paused; with cleanup it would be gone.
    EXPECT_EQ(child->numberOfRunningActions(), 1u);
    scene->addChild(child);
    frames(6);
    // Continues from 6 to 12: the six frames spent outside the scene are not caught up.
    EXPECT_NEAR(child->getPositionX(), 12.f, 1e-3f);
}

TEST_F(NodeInScene, ActionsAndSchedulesOfANodeOutsideTheSceneWaitUntilItEnters)
{
    Ptr<Node> n = Node::create();
    int ticks = 0;
    n->schedule([&](float) { ++ticks; }, 0.f);
    n->runAction(MoveBy::create(1.f, Vec2(60, 0)));
    frames(3);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(n->getPositionX(), 0.f);
    scene->addChild(n);
    frames(3);
    // Three ticks for the three frames inside the scene; the earlier three are not made up for.
    EXPECT_EQ(ticks, 3);
    EXPECT_NEAR(n->getPositionX(), 3.f, 1e-3f);
}

TEST_F(NodeInScene, DestroyedNodeIsNeverCalledBack)
{
    int ticks = 0;
    Ptr<Node> n = Node::create();
    scene->addChild(n);
    n->schedule([&](float) { ++ticks; }, 0.f);
    frames(1);
    scene->removeChild(n, false);   // no cleanup: still scheduled
    // Removal alone pauses the node, which would keep ticks at 1 by itself. Resuming makes the
    // node's destruction the only thing left that can stop the callback.
    n->resumeSchedulerAndActions(); // and not paused
    n = nullptr;                    // destroyed
    frames(2);
    EXPECT_EQ(ticks, 1);
}

TEST_F(NodeInScene, ScheduledCallbackThatRemovesItsOwnNode)
{
    struct SelfRemover : Node {
        int* destroyed = nullptr;
        int ticks = 0;
        // Dereferences the pointer unconditionally, so it must be set before the node can be
        // destroyed.
        ~SelfRemover() override { ++*destroyed; }
        void updateGame(float)
        {
            removeFromParentAndCleanup(true); // the last holder lets go here
            ++ticks;                          // so this object must still be alive
            getParent();
        }
    };
    int destroyed = 0;
    {
        // This Ptr ends with the block, leaving the scene's child entry as the last lasting holder
        // when the callback runs.
        Ptr<SelfRemover> n(new SelfRemover);
        n->destroyed = &destroyed;
        scene->addChild(n);
        // The interval is slightly shorter than a frame of 1/60 s (about 0.0167), so a single
        // frame is enough to fire it.
        n->schedule(&SelfRemover::updateGame, 0.016f);
    }
    frames(1);
    EXPECT_EQ(destroyed, 1) << "destroyed once its callback returned";
    frames(2);
    EXPECT_TRUE(scene->getChildren().empty());
}

TEST_F(NodeInScene, MemberFunctionSchedules)
{
    struct Counter : Node {
        int ticks = 0;
        float last = 0.f;
        void updateGame(float dt) { ++ticks; last = dt; }
    };
    Ptr<Counter> c(new Counter);
    scene->addChild(c);
    c->schedule(&Counter::updateGame, 0.016f);
    frames(3);
    EXPECT_EQ(c->ticks, 3);
    // The callback receives the elapsed frame time, not the requested 0.016; the tolerance is
    // tight enough to tell the two apart.
    EXPECT_NEAR(c->last, kFrame, 1e-6f);
    EXPECT_TRUE(c->isScheduled(&Counter::updateGame));
    // The member function pointer identifies the schedule, so the same one must be passed to stop
    // it.
    c->unschedule(&Counter::updateGame);
    frames(3);
    EXPECT_EQ(c->ticks, 3);
}

TEST_F(NodeInScene, DrawOrderNegativeZThenParentThenOthersAndInvisibleSkipped)
{
    RecordingRenderer r;
    director()->setRenderer(&r);
    Ptr<LayerColor> parent = LayerColor::create(Color4B(1, 1, 1, 255), 10, 10);
    scene->addChild(parent);
    // The red channel serves as an id that can be read back from the recorded draw items; the
    // parent itself uses 1.
    auto child = [&](uint8_t id, int z, bool visible) {
        Ptr<LayerColor> c = LayerColor::create(Color4B(id, 0, 0, 255), 10, 10);
        c->setVisible(visible);
        parent->addChild(c, z);
    };
    child(4, 2, true);
    child(2, -1, true);
    child(3, 0, true);
    child(9, 1, false);
    Ptr<LayerColor> faded = LayerColor::create(Color4B(5, 0, 0, 255), 10, 10);
    faded->setOpacity(0); // nothing to draw
    parent->addChild(faded, 3);
    frames(1);
    std::vector<int> ids;
    for (auto& it : r.items) ids.push_back(it.color.r);
    // Child 2 has a negative z and comes before its parent 1, then z 0 and z 2 follow. Child 9
    // would have come between 3 and 4 had it been visible.
    EXPECT_EQ(ids, (std::vector<int>{2, 1, 3, 4}));
}

TEST_F(NodeInScene, SpriteFromFrameSizesInPointsAndDrawsItsTrimmedRect)
{
    director()->setContentScaleFactor(2.f);
    FrameSheet sheet;
    // Pixels throughout: a 100 x 60 piece trimmed from a 120 x 80 picture, its centre shifted by
    // (4, -2) from the picture's centre.
    Ptr<SpriteFrame> f = sheet.add("test_a.png", Rect(10, 20, 100, 60), false, Vec2(4, -2), Size(120, 80));
    Ptr<SpriteFrame> g = sheet.add("test_b.png", Rect(0, 0, 40, 40));
    Ptr<Sprite> s = Sprite::createWithSpriteFrameName("test_a.png");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getContentSize(), Size(60, 40));
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(s->isFrameDisplayed(f));
    EXPECT_FALSE(s->isFrameDisplayed(g));

    RecordingRenderer r;
    director()->setRenderer(&r);
    s->setPosition(160, 240);
    s->setOpacity(128);
    s->setColor(Color3B(120, 120, 120));
    scene->addChild(s);
    frames(1);
    ASSERT_EQ(r.items.size(), 1u);
    // At two pixels per point the piece is 50 x 30 inside 60 x 40, with an offset of (2, -1): x =
    // (60 - 50) / 2 + 2 = 7 and y = (40 - 30) / 2 - 1 = 4.
    EXPECT_TRUE(r.items[0].rect.equals(Rect(7, 4, 50, 30)));
    EXPECT_EQ(r.items[0].color, Color4B(120, 120, 120, 128));
    // The centre anchor sits at (160, 240), so the untrimmed picture's corner is 30 points left
    // and 20 down from it.
    EXPECT_TRUE(r.items[0].world.apply(Vec2()).fuzzyEquals(Vec2(130, 220), 1e-4f));

    // Texture coordinates stay in pixels, unlike the drawn rectangle.
    EXPECT_TRUE(r.items[0].textureRect.equals(Rect(10, 20, 100, 60)));
    EXPECT_FALSE(r.items[0].rotated);

    // A frame stored turned in its sheet keeps its drawn size; the backend is told to turn it.
    Ptr<SpriteFrame> turned = sheet.add("test_turned.png", Rect(100, 0, 30, 50), true);
    s->setDisplayFrame(turned);
    EXPECT_EQ(s->getContentSize(), Size(15, 25));
    frames(1);
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_TRUE(r.items[0].rotated);
    // The origin is (0, 0) again, so nothing of the first frame's trim offset carries over.
    EXPECT_TRUE(r.items[0].rect.equals(Rect(0, 0, 15, 25)));

    s->setDisplayFrame(g);
    EXPECT_TRUE(s->isFrameDisplayed(g));
    EXPECT_EQ(s->displayFrame(), g);
    EXPECT_EQ(s->getContentSize(), Size(20, 20));
    // An unknown frame name or an unreadable file gives a null Ptr, which callers must check
    // before use.
    EXPECT_FALSE(Sprite::createWithSpriteFrameName("test_missing.png"));
    EXPECT_FALSE(Sprite::create("no/such/picture.png"));
}

TEST_F(NodeInScene, SpriteFromAPlainPictureFile)
{
    director()->setContentScaleFactor(2.f);
    // A PNG signature and IHDR chunk are all the null backend reads: 640 x 960 pixels.
    const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0, 0, 0x02, 0x80, 0, 0, 0x03, 0xc0, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    const testsupport::TempDir dir;
    const std::string path = dir / "Default@2x.png";
    // Binary mode keeps the line-ending bytes in the signature from being translated on platforms
    // that do so.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(png, 1, sizeof png, f);
    // Closing flushes the buffered bytes, so the file is complete before the sprite loads it.
    std::fclose(f);
    Ptr<Sprite> s = Sprite::create(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getContentSize(), Size(320, 480));
    EXPECT_TRUE(s->getTextureRect().equals(Rect(0, 0, 640, 960)));
    // Loaded straight from a file, the sprite has no sprite frame to report.
    EXPECT_EQ(s->displayFrame(), nullptr);
    // The cache is shared and keyed by path, so the entry is dropped rather than left for later
    // tests.
    TextureCache::getInstance()->removeTextureForKey(path);
}

} // namespace
