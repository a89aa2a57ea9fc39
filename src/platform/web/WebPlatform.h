// The browser's implementations of the platform seams, and the one call that installs them all.
#pragma once

#include <string>

#include "engine/audio/SimpleAudioEngine.h"
#include "platform/CommonInterface.h"
#include "platform/InterstitialInterface.h"
#include "platform/StandIns.h"
#include "platform/OFJNIFunctions.h"
#include "platform/WebView.h"

namespace engine {
class Node;
}

namespace web {

// Where the page mounts the IndexedDB folder of the saves (index.html mounts it before start).
extern const char kSaveDir[];

// Installs every browser implementation: the backend of OFJNIFunctions, the URL and interstitial
// services, the web-view factory, the icon-advert module, Web Audio, and the message-box sink.
// The save folder becomes the writable directory.
void InstallWebPlatform();

// The identifier of this installation, kept in "joyvane_uuid" beside the saves.
std::string InstallationUUID();

class WebBackend : public OFJNIBackend {
public:
    void openURL(const char* url) override;
    std::string joyvaneUUID() override { return InstallationUUID(); }
};

class CommonInterface_Web : public CommonInterface {
public:
    void UrlOpen(const char* url) override;
    // The desktop's notice that there is no page (its host is not set in the settings file).
    void NoPageToOpen() override;
};

// The interstitial: the stand-in one the desktop has too.
using InterstitialInterface_Web = standin::Interstitial;

// The maker's page is fetched by the browser (10 s, no redirects, no cookies; a host that allows
// no other origin fails the load, and the title goes on without it) but not embedded: while
// shown, the desktop's stand-in with the page's title and address is drawn in its rectangle.
class WebViewWeb : public WebView {
public:
    ~WebViewWeb() override;
    void loadUrl(const char* url) override;
    void setVisibility(bool shown) override;
    void setRect(int x, int y, int width, int height) override;
    bool isLoadFinish() override;
    bool isLoadSuccess() override;
    void destroy() override;

private:
    // Reads the browser's answer once it is in.
    void Poll();
    // Puts the stand-in up, moves it or takes it down, as visibility and rectangle say.
    void UpdateStandIn();
    int m_load = -1;  // the page's fetch, -1 before the first
    bool m_finished = false;
    bool m_success = false;
    bool m_visible = false;
    int m_rect[4] = {0, 0, 0, 0};
    std::string m_url;
    std::string m_title;
    engine::Node* m_standIn = nullptr;  // held by the director's overlays
};

// Sound through Web Audio (index.html's Module.pelloraAudio): files are decoded from the
// preloaded pack; nothing sounds before the first touch, when the browser allows it.
class WebAudioBackend : public engine::AudioBackend {
public:
    void preloadMusic(const std::string& path) override { call("load", path); }
    void playMusic(const std::string& path, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override { call("pauseMusic"); }
    void resumeMusic() override { call("resumeMusic"); }
    bool isMusicPlaying() const override { return m_playing; }
    void setMusicVolume(float volume) override { call("musicVolume", std::string(), 0, volume); }
    void preloadEffect(const std::string& path) override { call("load", path); }
    void unloadEffect(const std::string&) override {}
    void playEffect(unsigned id, const std::string& path, bool loop) override;
    void stopEffect(unsigned id) override { call("stopEffect", std::string(), static_cast<int>(id)); }
    void pauseEffect(unsigned id) override { call("stopEffect", std::string(), static_cast<int>(id)); }
    void resumeEffect(unsigned) override {}
    void pauseAllEffects() override { call("stopAllEffects"); }
    void resumeAllEffects() override {}
    void stopAllEffects() override { call("stopAllEffects"); }
    void setEffectsVolume(float volume) override { call("effectsVolume", std::string(), 0, volume); }

private:
    static void call(const char* what, const std::string& path = std::string(), int id = 0, double value = 0);
    bool m_playing = false;
};

} // namespace web
