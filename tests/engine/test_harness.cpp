// The test harness itself: data directory and seed, stepping, taps through the director,
// node lookup, and the records of sounds, messages, logs and scene changes.
#include "support/Harness.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

using namespace engine;

namespace {

// Drives a small screen through the harness and checks what the harness reports about it.
// MenuLayer counts its scheduled updates and presses; a press on its button plays a sound, writes
// a log line, opens a message box and starts a fade to a scene holding an OtherLayer, so a single
// tap fills several records at once. HarnessTest prepares a temporary asset folder and the options
// from which each test builds its own harness. Most harnesses live in an inner block, so that a
// test can look at what is left after one ends or start another.
class OtherLayer : public Layer {
public:
    const char* className() const override { return "OtherLayer"; }
};

// A miniature screen: one button (tag 5) inside a panel (tag 2) that is moved and scaled.
class MenuLayer : public Layer {
public:
    const char* className() const override { return "MenuLayer"; }
    bool init() override
    {
        if (!Layer::init()) return false;
        Ptr<Node> panel = Node::create();
        panel->setPosition(100, 50);
        panel->setScale(2.f);
        addChild(panel, 2, 2);
        button = Sprite::createWithTexture(makePtr<Texture2D>("button.png", 40, 20, PixelFormat::RGBA8888));
        // The 40 x 20 pixel texture is 20 x 10 points at content scale 2, and the panel's scale
        // doubles that again. The centre follows from the panel: 100 + 2 * 20 = 140 and 50 + 2 *
        // 30 = 110.
        button->setPosition(20, 30); // world centre (140, 110), box 40 x 20 points at content scale 2
        panel->addChild(button, 5, 5);
        setTouchEnabled(true);
        // The test expects ten ticks from ten steps, so an interval longer than one step would
        // break its count.
        schedule(&MenuLayer::updateGame, 0.016f);
        return true;
    }
    void updateGame(float) { ++ticks; }
    void ccTouchesBegan(const TouchSet& touches, Event*) override
    {
        for (Touch* t : touches) {
            // The bounding box is in the panel's space, so the touch has to be brought there
            // first: (140, 110) on screen becomes (20, 30).
            const Vec2 p = button->getParent()->convertToNodeSpace(t->getLocation());
            if (!button->boundingBox().containsPoint(p)) continue;
            ++presses;
            SimpleAudioEngine::getInstance()->playEffect("Sound/decide.wav");
            log("button pressed at %.0f,%.0f", t->getLocation().x, t->getLocation().y);
            messageBox("share text", "LINE");
            // Later presses are still counted and recorded, but only the first one replaces the
            // scene.
            if (!leaving) {
                leaving = true;
                Ptr<Scene> next = Scene::create();
                next->addChild(makePtr<OtherLayer>());
                Director::getInstance()->replaceScene(TransitionFade::create(0.5f, next));
            }
        }
    }
    Ptr<Sprite> button;
    int ticks = 0, presses = 0;
    bool leaving = false;
};

class HarnessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(assets / "Sound");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test builds its harness.
        std::ofstream(assets / "Sound/decide.wav") << "RIFF";
        options.assetRoot = assets.path();
    }
    testsupport::TempDir assets;
    harness::Options options;
};

TEST_F(HarnessTest, RunsAScreenAndRecordsWhatHappened)
{
    // Declared outside the block because the path is checked again once the harness is gone.
    std::string dataDir;
    {
        harness::Harness h(options);
        dataDir = h.dataDir();
        EXPECT_TRUE(std::filesystem::is_directory(dataDir));
        EXPECT_EQ(FileUtils::getInstance()->getWritablePath(), dataDir);
        EXPECT_EQ(Director::getInstance()->getWinSize(), Size(320, 480));
        EXPECT_EQ(Director::getInstance()->getContentScaleFactor(), 2.f);

        Ptr<Scene> scene = Scene::create();
        // This pointer keeps the layer alive after its scene is replaced, so its counters and
        // running state can still be read at the end.
        Ptr<MenuLayer> menu(new MenuLayer);
        ASSERT_TRUE(menu->init());
        scene->addChild(menu);
        h.launch(scene);
        // The scene is a plain Scene; the name recorded for it is its layer's className.
        EXPECT_EQ(h.sceneChanges(), (std::vector<std::string>{"MenuLayer"}));
        EXPECT_EQ(h.sceneName(), "MenuLayer");
        h.step(10);
        EXPECT_EQ(menu->ticks, 10);
        EXPECT_EQ(h.framesStepped(), 10u);

        EXPECT_EQ(h.layer<MenuLayer>(), menu.get());
        EXPECT_EQ(h.layer<OtherLayer>(), nullptr);
        EXPECT_EQ(h.findAs<Sprite>(5), menu->button.get());
        // A node with tag 5 exists, but it is a Sprite, so the lookup by type gives null.
        EXPECT_EQ(h.findAs<Layer>(5), nullptr);
        ASSERT_EQ(h.find(5), menu->button.get()); // found below the panel
        // The layer was added without a tag of its own, so the path starts with whatever tag it
        // has, then goes through panel 2 to button 5.
        EXPECT_EQ(h.findPath({h.scene()->getChildren()[0]->getTag(), 2, 5}), menu->button.get());
        EXPECT_TRUE(harness::Harness::worldCenter(menu->button).fuzzyEquals(Vec2(140, 110), 1e-3f));

        h.tap(Vec2(10, 470)); // misses the button
        EXPECT_EQ(menu->presses, 0);
        EXPECT_FALSE(h.tapNode(999));
        // The tap lands on the node's world centre, as the logged 140,110 shows, and has reached
        // the layer by the time the call returns.
        EXPECT_TRUE(h.tapNode(5));
        EXPECT_EQ(menu->presses, 1);
        EXPECT_EQ(h.sounds(), (std::vector<std::string>{"Sound/decide.wav"}));
        EXPECT_TRUE(h.played("Sound/decide.wav"));
        EXPECT_TRUE(h.logged("button pressed at 140,110"));
        ASSERT_EQ(h.messages().size(), 1u);
        EXPECT_EQ(h.messages()[0].title, "LINE");

        h.step(1);
        EXPECT_EQ(h.transitions(), (std::vector<std::string>{"TransitionFade"}));
        EXPECT_EQ(h.sceneName(), "OtherLayer") << "the scene a player is shown";
        h.tap(Vec2(140, 110));
        EXPECT_EQ(menu->presses, 1) << "no touches during the fade";
        // The limit of 60 steps makes a fade that never finishes fail the test instead of hanging
        // it.
        EXPECT_TRUE(h.stepUntil([&] { return h.sceneChanges().size() == 2; }, 60));
        EXPECT_EQ(h.sceneChanges().back(), "OtherLayer");
        EXPECT_FALSE(menu->isRunning());

        h.clearRecords();
        EXPECT_TRUE(h.sounds().empty());
        EXPECT_TRUE(h.logs().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dataDir)) << "the data directory goes with the harness";
    EXPECT_EQ(Director::getInstance()->getRunningScene(), nullptr);
}

TEST_F(HarnessTest, FixedSeedGivesTheSameRandomSequence)
{
    long first[3], second[3];
    {
        harness::Harness h(options);
        for (long& v : first) v = lrand48();
    }
    {
        harness::Harness h(options);
        for (long& v : second) v = lrand48();
    }
    EXPECT_TRUE(std::equal(first, first + 3, second));
    {
        // The app's own launch seeds with the time; the harness seeds again after it.
        harness::Harness h(options);
        // The callback's time seed would make the next number differ from run to run; matching
        // first[0] also needs the launch to draw no numbers after the harness has seeded again.
        h.launchApp([] {
            srand48(static_cast<long>(time(nullptr)));
            Director::getInstance()->runWithScene(Scene::create());
        });
        EXPECT_EQ(lrand48(), first[0]);
        EXPECT_TRUE(Director::getInstance()->getRunningScene());
    }
    harness::Options other = options;
    other.seed = 99;
    harness::Harness h(other);
    EXPECT_NE(lrand48(), first[0]);
}

} // namespace
