// The window loop on SDL's dummy video driver: mouse and key taps arrive as touches in design
// space, typing goes to an attached edit box, Escape first leaves the box, the screenshot is drawn.
#include "SdlTestUtil.h"

#include "engine/sdl/App.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <filesystem>

using namespace engine;

namespace {

class TouchRecorder : public Layer {
public:
    static Ptr<TouchRecorder> create()
    {
        Ptr<TouchRecorder> l(new TouchRecorder);
        return l->init() ? l : nullptr;
    }
    void ccTouchesBegan(const TouchSet& touches, Event*) override
    {
        for (Touch* t : touches) began.push_back(t->getLocation());
    }
    void ccTouchesEnded(const TouchSet& touches, Event*) override
    {
        for (Touch* t : touches) ended.push_back(t->getLocation());
    }
    void ccTouchesCancelled(const TouchSet& touches, Event*) override { cancelled += static_cast<int>(touches.size()); }
    std::vector<Vec2> began, ended;
    int cancelled = 0;
};

void pushKey(Uint32 type, SDL_Keycode key)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

void pushMouse(Uint32 type, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

void pushWheel(int x, int y, float steps)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = static_cast<Sint32>(steps);
    e.wheel.preciseY = steps;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    SDL_PushEvent(&e);
}

void pushFinger(Uint32 type, float x, float y)
{
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 77;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
}

void pushText(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
}

TEST(SdlApp, InputBecomesTouchesAndTypingAndTheLoopEndsCleanly)
{
    testsupport::TempDir tmp;
    sdl::AppConfig config;
    config.quitAfter = 10;  // a safety net; the test quits itself long before
    config.screenshotPath = tmp / "window.png";
    config.mute = true;
    sdl::App app(config);

    Ptr<TouchRecorder> recorder;
    Ptr<EditBox> box;
    Ptr<ScrollView> list;
    Vec2 offsetBefore, offsetAfterWheel;
    Rect resizedViewport;
    std::string typed, afterBackspace;
    bool attachedAfterEscape = true;
    int frame = 0;
    bool keyTargetAsked = false;
    app.bindKeyToTap(SDLK_SPACE, [&]() -> std::optional<Vec2> {
        keyTargetAsked = true;
        return Vec2(100, 50);
    });

    sdl::AppDelegate delegate;
    delegate.didFinishLaunching = [&]() {
        Director* d = Director::getInstance();
        d->setContentScaleFactor(2.f);
        d->setDesignResolutionSize(320.f, 480.f, ResolutionPolicy::SHOW_ALL);
        Ptr<Scene> scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
        // Loaded after the window opened: decoded ahead on a worker, taken when first drawn.
        Ptr<Sprite> red = Sprite::create(sdltest::writePng(tmp / "red.png", 40, 40, [](cairo_t* cr) {
            sdltest::fill(cr, 0, 0, 40, 40, 1, 0, 0);
        }));
        red->setPosition(300, 460);
        scene->addChild(red);
        recorder = TouchRecorder::create();
        recorder->setTouchEnabled(true);
        scene->addChild(recorder);
        box = EditBox::create(Size(200, 40), nullptr);
        box->setPosition(160, 400);
        box->setMaxLength(3);
        scene->addChild(box);
        // A 100 x 100 view on the lower left onto a 100 x 400 column, shown at its top.
        list = ScrollView::create(Size(100, 100));
        list->setPosition(0, 0);
        list->setDirection(ScrollViewDirection::VERTICAL);
        list->setContentSize(Size(100, 400));
        list->setContentOffset(list->minContainerOffset());
        scene->addChild(list);
        recorder->schedule([&](float) {
            ++frame;
            if (frame == 2) {
                box->attachWithIME();
                pushText("あいうえ");
                pushKey(SDL_KEYDOWN, SDLK_SPACE);  // typing: no tap
                pushKey(SDL_KEYUP, SDLK_SPACE);
            } else if (frame == 3) {
                typed = box->getText();
                pushKey(SDL_KEYDOWN, SDLK_BACKSPACE);
                pushKey(SDL_KEYDOWN, SDLK_ESCAPE);  // leaves the box, does not quit
            } else if (frame == 4) {
                afterBackspace = box->getText();
                attachedAfterEscape = box->isAttached();
                pushMouse(SDL_MOUSEBUTTONDOWN, 320, 480);
                pushMouse(SDL_MOUSEBUTTONUP, 320, 480);
                pushKey(SDL_KEYDOWN, SDLK_SPACE);
                pushKey(SDL_KEYUP, SDLK_SPACE);
                pushFinger(SDL_FINGERDOWN, 0.25f, 0.75f);  // normalised window position
                pushFinger(SDL_FINGERUP, 0.25f, 0.75f);
                offsetBefore = list->getContentOffset();
                pushWheel(600, 900, -2.f);  // outside the view: nothing moves
                pushWheel(100, 860, -2.f);  // over it (window pixels of design (50, 50))
            } else if (frame == 5) {
                offsetAfterWheel = list->getContentOffset();
                SDL_SetWindowSize(app.window(), 800, 960);  // wider: bars left and right
                // Focus goes elsewhere while the button is held: the touch is cancelled, not left down.
                pushMouse(SDL_MOUSEBUTTONDOWN, 320, 480);
                SDL_Event focus{};
                focus.type = SDL_WINDOWEVENT;
                focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
                SDL_PushEvent(&focus);
                pushMouse(SDL_MOUSEBUTTONUP, 320, 480);  // arrives after: no second end
            } else if (frame == 6) {
                resizedViewport = Director::getInstance()->getViewportRect();
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        });
        d->runWithScene(scene);
        return true;
    };

    EXPECT_EQ(app.run(delegate), 0);
    EXPECT_EQ(typed, "あいう");  // cut at the maximum length
    EXPECT_EQ(afterBackspace, "あい");
    EXPECT_FALSE(attachedAfterEscape);
    EXPECT_LT(frame, 20);  // ended by the quit event, not the safety net
    ASSERT_EQ(recorder->began.size(), 4u);
    EXPECT_EQ(recorder->cancelled, 1);
    EXPECT_TRUE(recorder->began[0].fuzzyEquals(Vec2(160, 240), 0.01f));  // window centre
    EXPECT_TRUE(recorder->began[1].fuzzyEquals(Vec2(100, 50), 0.01f));   // the key's target
    EXPECT_TRUE(recorder->began[2].fuzzyEquals(Vec2(80, 120), 0.01f));   // the finger
    ASSERT_EQ(recorder->ended.size(), 3u);
    EXPECT_TRUE(keyTargetAsked);
    // The wheel over the view scrolled it (one way or the other), the one outside did not count.
    EXPECT_NEAR(std::fabs(offsetAfterWheel.y - offsetBefore.y), 2 * list->getWheelStep(), 0.01f);

    // A resized window letter-boxes the design space again.
    EXPECT_TRUE(resizedViewport.equals(Rect(80, 0, 640, 960)))
        << resizedViewport.origin.x << "," << resizedViewport.origin.y << " " << resizedViewport.size.width << "x"
        << resizedViewport.size.height;

    const sdl::FrameStats stats = app.stats();
    EXPECT_GE(stats.frames, 5u);
    EXPECT_GT(stats.startToFirstFrameMs, 0.0);

    // The screenshot shows the first frame: the blue layer.
    SDL_Surface* shot = IMG_Load(config.screenshotPath.c_str());
    ASSERT_TRUE(shot);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ABGR8888, 0);
    ASSERT_TRUE(rgba);
    const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + 480 * rgba->pitch + 320 * 4;
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[0], 0);
    const uint8_t* q = static_cast<const uint8_t*>(rgba->pixels) + 40 * rgba->pitch + 600 * 4;  // design (300, 460)
    EXPECT_EQ(q[0], 255);
    EXPECT_EQ(q[2], 0);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(shot);
    // After the loop the director holds nothing of the window.
    EXPECT_EQ(Director::getInstance()->getRenderer(), nullptr);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), nullptr);
}

} // namespace
