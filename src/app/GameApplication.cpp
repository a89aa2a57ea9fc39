// GameApplication: launch order, platform registration and the background/foreground pair.
#include "app/GameApplication.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "app/Scenes.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/core/Director.h"
#include "engine/resource/Texture2D.h"
#include "engine/system/FileUtils.h"
#include "platform/ApplicationConfig.h"
#include "platform/CommonDispatcher.h"
#include "platform/CommonGlobal.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/NetvsConfig.h"
#include "platform/SceneTable.h"
#include "platform/Settings.h"
#include "ranking/TesmoNetDispatcher.h"
#include "ranking/TesmoNetInterfacePortable.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"

// Holds 1 from a background entry that found music playing until the next foreground entry, which
// sets it back to 0.
unsigned char g_b_backgroundmusic_suspend = 0;

namespace {
// The single store shared by the setter and the launch code. Being a function-local static, it is
// built on first use, so makers can be installed before any other setup has run. Until then both
// makers are empty.
GameApplication::PlatformServices& Services()
{
    static GameApplication::PlatformServices services;
    return services;
}
} // namespace

// Replaces both makers at once, so a field left empty clears the earlier maker. Launch reads them
// once, so a call made after launch takes effect only if launch runs again.
void GameApplication::SetPlatformServices(PlatformServices services)
{
    Services() = std::move(services);
}

bool GameApplication::applicationDidFinishLaunching()
{
    srand48(static_cast<long>(time(nullptr)));

    engine::Director* director = engine::Director::getInstance();
    // NOTE: the frame size is read before the design resolution is set; the backend has given
    // the director its window (or surface) size already.
    const engine::Size frame = director->getFrameSize();
    const float width = frame.width;
    const float height = frame.height;
    director->setContentScaleFactor(2.0f);
    director->setDesignResolutionSize(320.0f, 480.0f, engine::ResolutionPolicy::SHOW_ALL);

    ApplicationConfig* config = ApplicationConfig::getInstance();
    config->SetScreenHeight(height);
    config->SetScreenWidth(width);
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60.0);

    const float x = width / 320.0f;
    const float y = height / 480.0f;
    // The smaller ratio is the largest uniform scale at which the whole 320x480 layout still fits.
    // A 640x1136 frame gives x = 2, y = 2.37 and measured = 2.
    const float measured = x >= y ? y : x;
    // The plain scales are 1 on every screen, while the ratios measured from the frame go in
    // through the separate setter below.
    config->SetDpiScale(1.0f, 1.0f, 1.0f);
    config->SetDpiScaleHard(measured, x, y);

    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA8888);
    engine::SimpleAudioEngine::getInstance()->stopBackgroundMusic();

    CommonGlobal::getInstance()->createWebView(CommonGlobal::AdvertPageUrl().c_str());

    // The file store and the ranking client keep (and never delete) what they are given; a
    // second launch in one process (tests) frees what the first one installed.
    FileInterface* oldFile = FileDispatcher::getInstance()->GetInterface();
    StorageSettings storage;
    storage.cipherKey = Settings::getInstance()->cipherKey;
    // The new store goes in before the old one is deleted, so the dispatcher does not point at
    // freed memory in between. The ranking client below is swapped in the same order.
    FileDispatcher::getInstance()->SetInterface(new FileInterfacePortable(storage));
    delete oldFile;
    TesmoNetInterface* oldNet = TesmoNetDispatcher::getInstance()->GetInterface();
    TesmoNetDispatcher::getInstance()->SetInterface(new TesmoNetInterfacePortable());
    delete oldNet;
    if (Services().makeCommon) CommonDispatcher::getInstance()->SetInterface(Services().makeCommon());
    // Installed before the load below, so that the dispatcher already has its platform
    // implementation when it is asked for an interstitial.
    if (Services().makeInterstitial) InterstitialDispatcher::getInstance()->SetInterface(Services().makeInterstitial());

    InterstitialDispatcher* interstitial = InterstitialDispatcher::getInstance();
    if (!interstitial->IsLoaded()) interstitial->Load();

    engine::FileUtils::getInstance()->setPopupNotify(false);

    // The table must be filled before the Logo entry is asked for on the next line. Making that
    // scene runs LogoScene::init() straight away, which reads the scales set above, so the
    // configuration has to come first as well.
    RegisterScenes();
    director->runWithScene(SceneTable::getInstance()->Create(SceneId::Logo));
    return true;
}

void GameApplication::applicationDidEnterBackground()
{
    engine::Director* director = engine::Director::getInstance();
    director->stopAnimation();
    director->pause();
    NetvsConfig::getInstance()->SetPenalty(true);

    engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
    // Cleared first, so that a background entry with no music playing does not keep a 1 from an
    // earlier one.
    g_b_backgroundmusic_suspend = 0;
    // Only music that is playing gets paused and flagged; music that is already silent leaves the
    // flag at 0.
    if (audio->isBackgroundMusicPlaying()) {
        audio->pauseBackgroundMusic();
        g_b_backgroundmusic_suspend = 1;
    }
    audio->pauseAllEffects();
}

void GameApplication::applicationWillEnterForeground()
{
    engine::Director* director = engine::Director::getInstance();
    // Stopping first means that resume and start work from a halted loop, even if this call comes
    // without a background entry before it.
    director->stopAnimation();
    director->resume();
    director->startAnimation();

    g_b_backgroundmusic_suspend = 0;
    engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
    // NOTE: resumed whether or not music was playing before; the flag is not consulted.
    audio->resumeBackgroundMusic();
    audio->resumeAllEffects();
}
