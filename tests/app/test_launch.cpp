// Launch and lifecycle of the application delegate: geometry, scales, services, background/foreground.
#include "app/AppFixture.h"

#include "app/GameApplication.h"
#include "platform/NetvsConfig.h"
#include "app/LogoScene.h"
#include "engine/resource/Texture2D.h"

#include <algorithm>
#include <functional>

using apptest::AppFixture;
using apptest::FakeCommon;
using apptest::FakeInterstitial;

namespace {

// Runs the real delegate instead of launching a scene directly. Launch prepares the harness,
// settings and service makers in that order, then lets `app` start; the tests look at what the
// start left behind.
class LaunchTest : public AppFixture {
protected:
    // Launches the app on a frame of `w` x `h` pixels with the fakes as the platform services.
    // `configure` runs after the fresh settings, before the launch.
    void Launch(float w, float h, const std::function<void()>& configure = {})
    {
        harness::Options o;
        // The harness leaves the display alone, so the sizes and scales the tests read come from
        // the application's own launch.
        o.configureDisplay = false;
        o.frameWidth = w;
        o.frameHeight = h;
        NewHarness(o);
        // NewHarness resets the settings, so a change made before it would be lost.
        if (configure) configure();
        GameApplication::PlatformServices services;
        // Makers instead of finished objects: the counters show how often the launch asked for
        // each service.
        services.makeCommon = [this] { ++commonsMade; return new FakeCommon(&platform); };
        services.makeInterstitial = [this] { ++interstitialsMade; return new FakeInterstitial(&platform); };
        GameApplication::SetPlatformServices(services);
        // Deliberately not the format expected later, so that finding RGBA8888 after the launch
        // proves the launch set it.
        engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA4444);
        // The parameter `h` hides the harness of the same name, hence `this->h`.
        this->h->launchApp([this] { ok = app.applicationDidFinishLaunching(); });
    }
    void TearDown() override
    {
        // The makers capture `this` and are kept beyond the test object unless they are cleared
        // here.
        GameApplication::SetPlatformServices({});
        AppFixture::TearDown();
    }

    GameApplication app;
    // Stays false unless the launch callback has run and reported success.
    bool ok = false;
    int commonsMade = 0;
    int interstitialsMade = 0;
};

TEST_F(LaunchTest, ScalesFollowTheFrameWhileTheLayoutScaleStaysOne)
{
    // The layout is 320 x 480. A 480 x 800 frame gives 480/320 = 1.5 across and 800/480 = 1.6667
    // down; the measured scale is the smaller, 1.5. At 1536 x 2048 the height decides: 4.8 across,
    // 4.2667 down, so 4.2667.
    const struct {
        float w, h, measured, x, y;
    } cases[] = {
        {480, 800, 1.5f, 1.5f, 1.6667f},
        {1536, 2048, 4.2667f, 4.8f, 4.2667f},
        {640, 960, 2.f, 2.f, 2.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Launch(c.w, c.h);
        ApplicationConfig* config = ApplicationConfig::getInstance();
        EXPECT_TRUE(ok);
        // The tolerance covers the table's values, which are rounded to four decimals.
        EXPECT_NEAR(config->GetDpiScaleHard(), c.measured, 1e-3);
        EXPECT_NEAR(config->GetDpiScaleHardX(), c.x, 1e-3);
        EXPECT_NEAR(config->GetDpiScaleHardY(), c.y, 1e-3);
        EXPECT_EQ(config->GetDpiScale(), 1.f);
        EXPECT_EQ(config->GetDpiScaleX(), 1.f);
        EXPECT_EQ(config->GetDpiScaleY(), 1.f);
        EXPECT_EQ(config->GetScreenWidth(), c.w);
        EXPECT_EQ(config->GetScreenHeight(), c.h);
        engine::Director* d = engine::Director::getInstance();
        // The content scale and the layout size are the same for all three frames; only the hard
        // scales follow the frame.
        EXPECT_EQ(d->getContentScaleFactor(), 2.f);
        EXPECT_EQ(d->getWinSize().width, 320.f);
        EXPECT_EQ(d->getWinSize().height, 480.f);
        EXPECT_FALSE(d->isDisplayStats());
        EXPECT_DOUBLE_EQ(d->getAnimationInterval(), 1.0 / 60.0);
        EXPECT_EQ(engine::Texture2D::getDefaultAlphaPixelFormat(), engine::PixelFormat::RGBA8888);
        EXPECT_EQ(h->sceneName(), "LogoScene");
    }
}

TEST_F(LaunchTest, InstallsTheServicesCreatesTheAdvertViewAndAsksForAnAdvertOnce)
{
    Launch(640, 960);
    EXPECT_EQ(commonsMade, 1);
    EXPECT_EQ(interstitialsMade, 1);
    EXPECT_NE(FileDispatcher::getInstance()->GetInterface(), nullptr);
    EXPECT_NE(TesmoNetDispatcher::getInstance()->GetInterface(), nullptr);
    // The fake starts without a loaded advert, so the launch has to request one, and just once.
    EXPECT_EQ(platform.interstitialLoads, 1);
    ASSERT_NE(CommonGlobal::getInstance()->m_webview, nullptr);
    EXPECT_EQ(platform.pageLoads, 1);
    EXPECT_FALSE(platform.pageVisible);
    EXPECT_EQ(platform.pageRect[1], -1440) << "parked above the screen";
    EXPECT_FALSE(engine::FileUtils::getInstance()->isPopupNotify());
    EXPECT_TRUE(h->logged("w = 640.000000, h = 960.000000"));

    // The installed URL service is the one the maker made.
    CommonDispatcher::getInstance()->UrlOpen("http://x.example/");
    // Comparing the whole list also shows that the launch itself opened no page.
    EXPECT_EQ(platform.urls, std::vector<std::string>{"http://x.example/"});
}

// An empty host means no page: no web view, nothing opened, one line each.
TEST_F(LaunchTest, EmptyHostsOpenNoPage)
{
    // Cleared through `configure`, because NewHarness fills in both hosts.
    Launch(640, 960, [] {
        Settings::getInstance()->advertHost.clear();
        Settings::getInstance()->appListHost.clear();
    });
    EXPECT_EQ(CommonGlobal::getInstance()->m_webview, nullptr);
    EXPECT_EQ(platform.pageLoads, 0);
    // Counts lines equal to the full text; exactly one means the notice is neither missing nor
    // repeated.
    EXPECT_EQ(std::count(h->logs().begin(), h->logs().end(), "web view: no advert page (its host is not set)"), 1);
    EXPECT_EQ(TitleScene::AppListUrl(), "");
    // The empty address goes through the dispatcher, which logs it and does not pass it on: the
    // fake's list stays empty.
    CommonDispatcher::getInstance()->UrlOpen(TitleScene::AppListUrl().c_str());
    EXPECT_TRUE(platform.urls.empty());
    EXPECT_EQ(std::count(h->logs().begin(), h->logs().end(), "UrlOpen: no page to open (its host is not set)"), 1);
}

TEST_F(LaunchTest, AnAdvertAlreadyLoadedIsNotRequestedAgain)
{
    // Does not use Launch, whose maker returns an advert that is not loaded yet.
    harness::Options o;
    o.configureDisplay = false;
    NewHarness(o);
    GameApplication::PlatformServices services;
    services.makeInterstitial = [this] {
        auto* ad = new FakeInterstitial(&platform);
        // Set while the service is being made: after NewHarness has emptied the log, and before
        // the launch can ask whether an advert is loaded.
        platform.interstitialLoaded = true;
        return ad;
    };
    GameApplication::SetPlatformServices(services);
    h->launchApp([this] { app.applicationDidFinishLaunching(); });
    EXPECT_EQ(platform.interstitialLoads, 0);
}

TEST_F(LaunchTest, BackgroundPausesAndForegroundResumes)
{
    Launch(640, 960);
    engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
    engine::Director* d = engine::Director::getInstance();

    // The round with music comes first. Returning to the foreground leaves that music playing, so
    // the second round has to stop it explicitly.
    for (bool music : {true, false}) {
        SCOPED_TRACE(music ? "music playing" : "no music");
        if (music)
            audio->playBackgroundMusic("Sound/bgm.mp3", true);
        else
            audio->stopBackgroundMusic();
        // Drops the calls made by the setup, so the searches below find only what the change to
        // the background caused.
        h->clearRecords();
        app.applicationDidEnterBackground();
        EXPECT_TRUE(d->isPaused());
        EXPECT_FALSE(d->isAnimating());
        EXPECT_TRUE(NetvsConfig::getInstance()->IsPenalty());
        // Remembers whether music was playing when the application left: 1 in the first round, 0
        // in the second. Coming back clears it.
        EXPECT_EQ(g_b_backgroundmusic_suspend, music ? 1 : 0);
        EXPECT_FALSE(audio->isBackgroundMusicPlaying());
        const std::vector<std::string> calls = h->audio()->calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "pauseAllEffects"), calls.end());

        // Cleared again so that the resume calls looked for below belong to the return to the
        // foreground.
        h->clearRecords();
        app.applicationWillEnterForeground();
        EXPECT_FALSE(d->isPaused());
        EXPECT_TRUE(d->isAnimating());
        EXPECT_EQ(g_b_backgroundmusic_suspend, 0);
        const std::vector<std::string> after = h->audio()->calls();
        // NOTE: music is resumed whether or not it played before.
        EXPECT_NE(std::find(after.begin(), after.end(), "resumeMusic"), after.end());
        EXPECT_NE(std::find(after.begin(), after.end(), "resumeAllEffects"), after.end());
        if (music) {
            EXPECT_TRUE(audio->isBackgroundMusicPlaying());
        }
    }
}

TEST_F(LaunchTest, APausedDirectorFreezesTheBootScene)
{
    Launch(640, 960);
    // Lets the splash run for a while but stay short of its 2.5 s limit, so the scene is still
    // there to be paused.
    h->step(30);
    auto* logo = h->layer<LogoScene>();
    ASSERT_NE(logo, nullptr);
    const float before = logo->getElapsed();
    app.applicationDidEnterBackground();
    // Twice the time after which the splash moves on by itself; without the pause the scene would
    // have changed by now.
    h->stepSeconds(5.f);
    // An exact comparison is right here: a paused director must add no time at all.
    EXPECT_EQ(logo->getElapsed(), before);
    EXPECT_EQ(h->sceneName(), "LogoScene");
    app.applicationWillEnterForeground();
    // One frame is enough to show that the clock runs again.
    h->step(1);
    EXPECT_GT(logo->getElapsed(), before);
}

} // namespace
