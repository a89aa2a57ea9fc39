// GameApplication: the application delegate the engine calls at launch, background and foreground.
#pragma once

#include <functional>
#include <string>

class CommonInterface;
class InterstitialInterface;

// Whether entering the background paused playing background music.
extern unsigned char g_b_backgroundmusic_suspend;

class GameApplication {
public:
    // The platform's implementations of the URL and interstitial services. Launch creates one of
    // each through these and hands them to their dispatchers; the Android library installs
    // makers of its JNI classes, the desktop programs makers of the desktop ones, so the game
    // names neither at link time. An empty maker leaves its dispatcher as it is.
    struct PlatformServices {
        std::function<CommonInterface*()> makeCommon;
        std::function<InterstitialInterface*()> makeInterstitial;
    };
    static void SetPlatformServices(PlatformServices services);

    GameApplication() {}
    virtual ~GameApplication() {}

    // Configures the director, the layout scales and the platform services, and runs the boot
    // scene. Always true.
    bool applicationDidFinishLaunching();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
};
